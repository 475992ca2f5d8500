#include "tests/fakes/fake_voicevox.h"

#include <nlohmann/json.hpp>

#include "backend/base/wav.h"

namespace zelk::fakes {
namespace {

size_t CharacterCount(const std::string& text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

// The voices /speakers lists, as a VOICEVOX engine names them.
const char* kSpeakers = R"([
  {"name":"四国めたん","speaker_uuid":"7ffcb7ce-00ec-4bdc-82cd-45a8889e43ff","version":"0.14.0",
   "styles":[{"name":"ノーマル","id":2},{"name":"あまあま","id":0}]},
  {"name":"ずんだもん","speaker_uuid":"388f246b-8c41-4ac1-8e2d-5d79f3ff56d9","version":"0.14.0",
   "styles":[{"name":"ノーマル","id":3},{"name":"あまあま","id":1}]}
])";

bool KnownStyle(int id) { return id >= 0 && id <= 3; }

double Scale(const nlohmann::json& query, const char* name, double fallback) {
  return query.is_object() && query.contains(name) && query[name].is_number() ? query[name].get<double>() : fallback;
}

}  // namespace

std::string FakeVoiceVox::Wav(int milliseconds) {
  const uint32_t rate = 24000;
  const uint32_t samples = rate * static_cast<uint32_t>(milliseconds) / 1000;
  std::string data;
  data.reserve(samples * 2);
  for (uint32_t i = 0; i < samples; ++i) {
    // A quiet 220 Hz square wave.
    AppendSample(data, ((i * 220 * 2 / rate) % 2) ? 1200 : -1200);
  }
  return MonoWav(data, rate);
}

FakeVoiceVox::FakeVoiceVox() {
  const auto record = [this](const httplib::Request& request) {
    Request recorded;
    recorded.path = request.path;
    size_t question = request.target.find('?');
    recorded.query = question == std::string::npos ? "" : request.target.substr(question + 1);
    recorded.body = request.body;
    recorded.text = request.get_param_value("text");
    recorded.speaker = std::atoi(request.get_param_value("speaker").c_str());
    recorded.contentType = request.get_header_value("Content-Type");
    if (request.path == "/synthesis") {
      const auto query = nlohmann::json::parse(request.body, nullptr, false);
      recorded.speedScale = Scale(query, "speedScale", 1.0);
      recorded.pitchScale = Scale(query, "pitchScale", 0.0);
      recorded.intonationScale = Scale(query, "intonationScale", 1.0);
      recorded.volumeScale = Scale(query, "volumeScale", 1.0);
    }
    std::unique_lock lock(mutex_);
    requests_.push_back(recorded);
    const bool fail = failing_.count(recorded.speaker) > 0;
    // A delay ends early when the engine stops, so a test can make the engine
    // slower than any limit without waiting for it at the end.
    if (delay_.count() > 0) stopped_.wait_for(lock, delay_, [this] { return stopping_; });
    return std::make_pair(recorded, fail);
  };
  server_.Get("/speakers", [record](const httplib::Request& request, httplib::Response& response) {
    record(request);
    response.set_content(kSpeakers, "application/json");
  });
  server_.Post("/audio_query", [record](const httplib::Request& request, httplib::Response& response) {
    auto [recorded, fail] = record(request);
    if (fail) {
      response.status = 500;
      response.set_content(R"({"detail":"speaker failed"})", "application/json");
      return;
    }
    if (!KnownStyle(recorded.speaker)) {
      response.status = 422;
      response.set_content(R"({"detail":"該当する話者が見つかりません"})", "application/json");
      return;
    }
    if (!request.has_param("text")) {
      response.status = 422;
      response.set_content(R"({"detail":[{"loc":["query","text"],"msg":"field required"}]})", "application/json");
      return;
    }
    nlohmann::json query = {{"accent_phrases", nlohmann::json::array()},
                            {"speedScale", 1.0},
                            {"kana", recorded.text},
                            {"speaker", recorded.speaker}};
    response.set_content(query.dump(), "application/json");
  });
  server_.Post("/synthesis", [record](const httplib::Request& request, httplib::Response& response) {
    auto [recorded, fail] = record(request);
    if (fail) {
      response.status = 500;
      response.set_content(R"({"detail":"speaker failed"})", "application/json");
      return;
    }
    if (!KnownStyle(recorded.speaker)) {
      response.status = 422;
      response.set_content(R"({"detail":"該当する話者が見つかりません"})", "application/json");
      return;
    }
    auto query = nlohmann::json::parse(request.body, nullptr, false);
    std::string text = query.is_object() && query.contains("kana") && query["kana"].is_string() ? query["kana"] : "";
    const double speed = recorded.speedScale > 0 ? recorded.speedScale : 1.0;
    int milliseconds =
        static_cast<int>(std::max<int>(500, static_cast<int>(CharacterCount(text)) * 250) / speed);
    response.set_content(Wav(milliseconds), "audio/wav");
  });
  // For a test in another process: what the application asked for.
  server_.Get("/__control/requests", [this](const httplib::Request&, httplib::Response& response) {
    nlohmann::json list = nlohmann::json::array();
    std::lock_guard lock(mutex_);
    for (const auto& recorded : requests_) {
      list.push_back({{"path", recorded.path},
                      {"text", recorded.text},
                      {"speaker", recorded.speaker},
                      {"speedScale", recorded.speedScale},
                      {"pitchScale", recorded.pitchScale},
                      {"intonationScale", recorded.intonationScale},
                      {"volumeScale", recorded.volumeScale}});
    }
    response.set_content(nlohmann::json{{"requests", list}}.dump(), "application/json");
  });
  server_.Post("/__control/delay", [this](const httplib::Request& request, httplib::Response& response) {
    Delay(std::chrono::milliseconds(std::atoi(request.get_param_value("ms").c_str())));
    response.set_content("{}", "application/json");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeVoiceVox::~FakeVoiceVox() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void FakeVoiceVox::FailSpeaker(int speaker) {
  std::lock_guard lock(mutex_);
  failing_.insert(speaker);
}

void FakeVoiceVox::Delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

std::vector<FakeVoiceVox::Request> FakeVoiceVox::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace zelk::fakes
