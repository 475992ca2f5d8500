#pragma once

// Events as a model writes them in its answers (JSON), built with the same
// words as every other timeline of the tests.

#include <nlohmann/json.hpp>
#include <string>

#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/timeline_builder.h"

namespace zelk::testing {

inline nlohmann::json EventJson(const domain::models::Event& event) {
  return nlohmann::json::parse(*domain::models::EncodeJson(event));
}

// A picture over the whole frame's width.
inline nlohmann::json ImageEventJson(const std::string& resourceId, const std::string& start = "00:00:00.0",
                                     const std::string& end = "00:00:05.0") {
  namespace build = domain::models::build;
  return EventJson(build::SizedByFrameWidth(build::ImageEvent(start, end, {build::ImageEntry(resourceId, start)}), 1));
}

inline nlohmann::json SpeechEventJson(const std::string& text, const std::string& speaker,
                                      const std::string& start = "00:00:00.0", const std::string& end = "00:00:02.0") {
  return EventJson(domain::models::build::SpeechEvent(text, speaker, start, end));
}

// A white caption in the middle of the frame, over pictures.
inline nlohmann::json TextEventJson(const std::string& content) {
  namespace build = domain::models::build;
  return EventJson(build::TextEvent("00:00:00.0", "00:00:02.0", content, build::Style(24, "FFFFFF", 0.8, 1.2),
                                    {{0.5, 0.5, std::nullopt}}, 1));
}

inline std::string TimelineJson(const nlohmann::json& events) { return nlohmann::json{{"timeline", events}}.dump(2); }

// A model answer holding a block with the given label.
inline std::string Fenced(const std::string& label, const std::string& body) {
  return "Here you go.\n\n```" + label + "\n" + body + "\n```\nDone.";
}

}  // namespace zelk::testing
