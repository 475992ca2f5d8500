#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "backend/base/embedded_file.h"
#include "backend/base/error.h"
#include "shell/bound_method.h"
#include "shell/event_hub.h"

namespace zelk::shell {

enum class RuntimeMode { Desktop, Browser };

struct BridgeOptions {
  int port = 0;  // 0 picks a free port
  RuntimeMode mode = RuntimeMode::Browser;
  std::function<void()> maximise;  // POST /api/runtime/maximise
  // Where uploads are kept; created with mode 0700 and removed at exit.
  std::string stagingFolder;
  // The program's own Japanese font, served as the page's web font at
  // kWebFontPath so that Japanese text never depends on the system's fonts.
  const EmbeddedFile* webFont = nullptr;
  // The file of a playback copy by its name (GET /api/playback/NAME); it
  // answers only the current session's copies.
  std::function<Result<std::string>(const std::string&)> playbackFile;
};

inline constexpr const char* kWebFontPath = "/fonts/noto-sans-jp-medium.ttf";

// The page bridge: serves the embedded UI and the bound methods over HTTP on
// 127.0.0.1 only, with a per-run token, host and origin checks, the events
// stream and uploads.
class HttpBridge {
 public:
  ~HttpBridge();
  [[nodiscard]] static Result<std::unique_ptr<HttpBridge>> Start(MethodTable methods, std::shared_ptr<EventHub> hub,
                                                                 BridgeOptions options);
  int Port() const;
  const std::string& Token() const;
  // The address that logs the page in: http://127.0.0.1:PORT/?token=TOKEN
  std::string LoginUrl() const;
  // Ends every stream and stops serving.
  void Stop();

  static constexpr size_t kMaxCallBody = 64u << 20;
  // An uploaded video clip may be up to 4 GiB, any other file up to 512 MiB;
  // the body of an upload holds one such file and its form's few lines.
  static constexpr size_t kMaxUploadFile = size_t{512} << 20;
  static constexpr size_t kMaxUploadVideo = size_t{4} << 30;
  static constexpr size_t kMaxUploadBody = kMaxUploadVideo + (size_t{1} << 20);
  // The most an uploaded file of this name may hold.
  static constexpr size_t UploadLimit(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return kMaxUploadFile;
    std::string extension(fileName.substr(dot));
    for (char& c : extension) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    for (std::string_view video : {".mp4", ".mov", ".m4v", ".webm", ".mkv"}) {
      if (extension == video) return kMaxUploadVideo;
    }
    return kMaxUploadFile;
  }
  // Open event streams at once (a page needs one; a reload briefly two).
  static constexpr int kMaxEventStreams = 16;

 private:
  struct Impl;
  explicit HttpBridge(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelk::shell
