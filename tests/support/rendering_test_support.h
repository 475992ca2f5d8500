/*
 * Gives rendering tests a throwaway folder, fake ports for the session folder, app settings and
 * progress events, file helpers, a shell script that poses as FFmpeg and records its arguments,
 * and builders for resource records. Some fakes have a public failure field: once it is set, their
 * getters return that error instead of a value.
 */
#pragma once

// Stand-ins and small builders shared by the rendering tests.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/domain/models/frame.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/time_format.h"
#include "backend/domain/models/timeline_builder.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/domain/ports/app_settings_repository.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/services/session_dir_provider.h"

namespace zelk::rendering_test {

namespace models = domain::models;

// A private folder removed at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zelk-rendering-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; if it fails, the path stays empty.
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails, including for
    // an empty path.
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A session folder laid out like a real one: documents at the top, media in
// "resources".
class FakeSessionDirProvider final : public domain::services::SessionDirProvider {
 public:
  // Creates the images and audio folders at once, so tests can write media into them without
  // making folders first.
  explicit FakeSessionDirProvider(std::string sessionFolder)
      : sessionFolder_(std::move(sessionFolder)) {
    std::filesystem::create_directories(sessionFolder_ + "/resources/images");
    std::filesystem::create_directories(sessionFolder_ + "/resources/audio");
  }
  Result<std::string> GetSessionFolderPath() override {
    if (failure) return std::unexpected(*failure);
    // The folder path ends in a slash; the resources path does not.
    return sessionFolder_ + "/";
  }
  Result<std::string> GetResourcesDir() override {
    if (failure) return std::unexpected(*failure);
    return sessionFolder_ + "/resources";
  }
  [[nodiscard]] std::string resources() const { return sessionFolder_ + "/resources"; }
  std::optional<Error> failure;

 private:
  std::string sessionFolder_;
};

class FakeAppSettingsRepository final : public domain::repository::AppSettingsRepository {
 public:
  // An empty FFmpeg path leaves settings empty, so Load reports that nothing was saved.
  explicit FakeAppSettingsRepository(std::string ffmpegPath = "") {
    if (!ffmpegPath.empty()) {
      models::AppSettingsData data;
      data.ffmpeg.executablePath = std::move(ffmpegPath);
      settings = data;
    }
  }
  // A set failure wins over any stored settings.
  Result<std::optional<models::AppSettingsData>> Load() override {
    if (failure) return std::unexpected(*failure);
    return settings;
  }
  Status Save(const models::AppSettingsData& data) override {
    settings = data;
    return Ok();
  }
  std::optional<models::AppSettingsData> settings;
  std::optional<Error> failure;
};

class RecordingEventEmitter final : public domain::system::ProgressListener {
 public:
  // Locked because a rendering on another thread emits while the test may call Count.
  void EmitRenderProgress(const domain::system::RenderProgress& progress) override {
    std::lock_guard lock(mutex_);
    renderProgress.push_back(progress);
  }
  void EmitAiProgress(const domain::system::AiProgress&) override {}
  // How many progress events of a stage arrived so far (safe while a
  // rendering runs on another thread).
  size_t Count(const std::string& stage) {
    std::lock_guard lock(mutex_);
    return static_cast<size_t>(
        std::count_if(renderProgress.begin(), renderProgress.end(),
                      [&](const auto& progress) { return progress.stage == stage; }));
  }
  // Read only once the rendering has ended.
  std::vector<domain::system::RenderProgress> renderProgress;

 private:
  std::mutex mutex_;
};

// The text must be a valid time, because the result is dereferenced without checking.
inline domain::TimeFormat Time(const std::string& text) {
  return *domain::TimeFormat::NewTimeFormat(text);
}

// Creates missing parent folders and replaces any earlier contents.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A missing file reads as an empty string.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An executable shell script standing in for FFmpeg: it writes its arguments,
// one per line, to `argumentsFile`, runs `extra` and exits with `status`.
// The first line of every stand-in FFmpeg script: zelk runs only programs
// that say they are FFmpeg.
inline constexpr const char* kAnswersAsFFmpeg =
    "[ \"$1\" = \"-version\" ] && { echo 'ffmpeg version stand-in'; exit 0; }\n";

// The script writes with >, so each run replaces the arguments file and only the last call's
// arguments remain. The file path is put in single quotes, so it must not contain one. chmod 0755
// makes the script runnable.
inline std::string WriteFakeFFmpeg(const std::string& folder, const std::string& argumentsFile,
                                   const std::string& extra = "", int status = 0) {
  const std::string path = folder + "/fake-ffmpeg.sh";
  WriteFile(path, std::string("#!/bin/sh\n") + kAnswersAsFFmpeg +
                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + argumentsFile +
                      "'\n" + extra + "\nexit " + std::to_string(status) + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

inline std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Records.
inline models::Resource ImageRecord(const std::string& id, const std::string& filePath) {
  models::Resource resource;
  resource.id = id;
  resource.name = id;
  resource.type = "image";
  resource.image = models::ImageData{filePath, {}};
  return resource;
}

inline models::Resource AudioRecord(const std::string& id, const std::string& filePath) {
  models::Resource resource;
  resource.id = id;
  resource.name = id;
  resource.type = "audio";
  resource.audio = models::AudioData{filePath, {}};
  return resource;
}

// Frames are listed in the order of ids, and unlike the other records this one sets no name.
inline models::Resource LinearAnimationRecord(const std::string& id, std::vector<std::string> ids) {
  models::Resource resource;
  resource.id = id;
  resource.type = "imageAnimation";
  models::ImageAnimationData data;
  data.type = "linear";
  data.linear = models::LinearAnimationData{List<std::string>(std::move(ids))};
  resource.imageAnimation = data;
  return resource;
}

// Events, in the words the demo and the benchmarks use too.
using models::build::AudioEvent;
using models::build::Change;
using models::build::DurationPerLoopEntry;
using models::build::ImageEntry;
using models::build::ImageEvent;
using models::build::LoopEntry;
using models::build::SizedByFrameWidth;
using models::build::SpeechEvent;
using models::build::Style;
using models::build::TextEvent;
using models::build::Timeline;
using models::build::WithEasing;
using models::build::WithTransition;
using models::build::WithTransitions;

// Wraps the records, in the given order, in a ResourcesData.
inline models::ResourcesData Resources(std::vector<models::Resource> resources) {
  models::ResourcesData data;
  data.resources = List<models::Resource>(std::move(resources));
  return data;
}

}  // namespace zelk::rendering_test
