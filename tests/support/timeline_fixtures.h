#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zelk::testing {

inline nlohmann::json ImageEventJson(const std::string& resourceId, const std::string& start = "00:00:00.0",
                                     const std::string& end = "00:00:05.0") {
  return nlohmann::json::parse(R"({"type":"image","image":{"startTime":")" + start + R"(","endTime":")" + end +
                               R"(","zIndex":0,
    "position":{"anchor":{"frame":"top-left","object":"top-left"},"values":[{"x":0,"y":0}]},
    "size":{"type":"keepAspectByFrameWidth","keepAspectByFrameWidth":{"values":[{"width":1}]}},
    "resources":[{"type":"image","startTime":")" + start + R"(","resourceId":")" + resourceId + R"(","image":{}}]}})");
}

inline nlohmann::json SpeechEventJson(const std::string& text, const std::string& speaker,
                                      const std::string& start = "00:00:00.0", const std::string& end = "00:00:02.0") {
  return {{"type", "text2speech"},
          {"text2speech", {{"text", text}, {"speaker", speaker}, {"startTime", start}, {"endTime", end}}}};
}

inline nlohmann::json TextEventJson(const std::string& content) {
  return nlohmann::json::parse(R"({"type":"text","text":{"content":"","startTime":"00:00:00.0","endTime":"00:00:02.0",
    "zIndex":1,"position":{"anchor":{"frame":"top-left","object":"top-left"},"values":[{"x":0.5,"y":0.5}]},
    "style":{"fontSize":24,"fontColor":"FFFFFF","maxWidth":0.8,"lineSpacing":1.2,"align":"center","anchor":{"x":0.5,"y":0.5}}}})")
      .patch(nlohmann::json::parse(R"([{"op":"replace","path":"/text/content","value":)" +
                                   nlohmann::json(content).dump() + "}]"));
}

inline std::string TimelineJson(const nlohmann::json& events) { return nlohmann::json{{"timeline", events}}.dump(2); }

// A model answer holding a block with the given label.
inline std::string Fenced(const std::string& label, const std::string& body) {
  return "Here you go.\n\n```" + label + "\n" + body + "\n```\nDone.";
}

}  // namespace zelk::testing
