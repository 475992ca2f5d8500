#include "backend/usecase/playback_preparation.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "backend/base/file.h"
#include "backend/base/folders.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/render/frame_maker.h"

namespace zelk::usecase {
namespace {

// Bumped whenever the drawing or the encoding of copies changes, so that
// copies made by an earlier version are made again.
constexpr const char* kCopyFormat = "zelk playback 2";

// A 64-bit FNV-1a hash: a cache key, not a secret.
class KeyHash {
 public:
  void Add(std::string_view bytes) {
    for (unsigned char c : bytes) {
      value_ ^= c;
      value_ *= 1099511628211ull;
    }
    // A separator, so that ("ab", "c") and ("a", "bc") differ.
    value_ ^= 0xFF;
    value_ *= 1099511628211ull;
  }
  [[nodiscard]] std::string Hex() const {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value_));
    return text;
  }

 private:
  uint64_t value_ = 14695981039346656037ull;
};

bool IsCopyName(const std::string& name) {
  if (name.size() != 9 + 16 + 4 || name.rfind("playback-", 0) != 0 || name.substr(25) != ".mp4")
    return false;
  for (size_t i = 9; i < 25; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

Result<std::string> PlaybackPreparation::cacheFolder() {
  auto session =
      ZELK_TRY_WRAP(documents_.folder->GetSessionFolderPath(), "failed to get session directory");
  const std::string folder = JoinPath(session, "cache");
  ZELK_TRY(MakeFolders(folder));
  return folder;
}

Result<std::string> PlaybackPreparation::CurrentName() {
  auto session =
      ZELK_TRY_WRAP(documents_.folder->GetSessionFolderPath(), "failed to get session directory");
  KeyHash key;
  key.Add(kCopyFormat);
  key.Add(ZELK_TRY(documents_.timeline->LoadPlain()));
  key.Add(ZELK_TRY(documents_.resources->LoadPlain()));
  key.Add(ZELK_TRY(documents_.settings->LoadPlain()));
  // A media file replaced under the same name makes a new copy too.
  auto resources = documents_.resources->Load();
  if (resources && *resources) {
    for (const auto& resource : (**resources).resources) {
      const std::string* stored = domain::models::StoredFileOf(resource);
      if (stored == nullptr) continue;
      struct stat info {};
      const std::string path = JoinPath(JoinPath(session, "resources"), *stored);
      if (::stat(path.c_str(), &info) != 0) continue;
      key.Add(*stored + ":" + std::to_string(info.st_size) + ":" +
              std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec));
    }
  }
  return "playback-" + key.Hex() + ".mp4";
}

Result<PlaybackCopy> PlaybackPreparation::PreparePlayback() {
  auto folder = ZELK_TRY(cacheFolder());
  auto name = ZELK_TRY(CurrentName());
  const std::string path = JoinPath(folder, name);
  // Only a plain file counts as the copy: a link of that name is replaced.
  if (IsPlainFile(path)) return PlaybackCopy{name, false};

  auto settings =
      ZELK_TRY_WRAP(documents_.settings->Load(), "failed to load project settings data");
  if (!settings)
    return FailWrap("failed to load project settings data",
                    Error("project-settings.json is missing"));
  // The preview's size, made even for the 4:2:0 encoder.
  domain::models::VideoConfig size =
      render::FrameMaker::CreatePreviewProjectSettings(settings->video);
  size.width &= ~int64_t{1};
  size.height &= ~int64_t{1};
  if (size.width <= 0 || size.height <= 0) return Fail("the video is too small to play");

  RenderOptions options;
  options.size = size;
  options.encode = {.preset = "veryfast", .fastStart = true};
  options.purpose = domain::system::ProgressPurpose::Playback;
  ZELK_TRY(rendering_->Execute(path, options));
  // Only the newest copy is worth keeping.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string other = entry.path().filename().string();
    if (IsCopyName(other) && other != name) std::filesystem::remove(entry.path(), error);
  }
  return PlaybackCopy{name, true};
}

Result<std::string> PlaybackPreparation::PlaybackFile(const std::string& name) {
  if (!IsCopyName(name)) return Fail("not a playback copy: " + name);
  auto folder = ZELK_TRY(cacheFolder());
  const std::string path = JoinPath(folder, name);
  if (!IsPlainFile(path)) return Fail("no such playback copy: " + name);
  return path;
}

std::shared_ptr<PlaybackPreparation> NewPlaybackPreparation(
    domain::repository::SessionDocumentsRepositories documents,
    std::shared_ptr<VideoRendering> rendering) {
  return std::make_shared<PlaybackPreparation>(std::move(documents), std::move(rendering));
}

}  // namespace zelk::usecase
