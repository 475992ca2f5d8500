#include "backend/domain/services/rendering/ffmpeg_path.h"

#include "backend/base/process.h"

namespace zelk::domain::rendering {

Result<std::string> GetFFmpegPath(repository::AppSettingsRepository& settings) {
  auto loaded = settings.Load();
  if (!loaded) return FailWrap("failed to load app settings", loaded.error());
  if (*loaded && !(*loaded)->ffmpeg.executablePath.empty()) return (*loaded)->ffmpeg.executablePath;
  return std::string("ffmpeg");
}

Result<std::string> RunFFmpeg(const std::string& executable, const std::vector<std::string>& arguments) {
  std::string failedOutput;
  auto run = RunProcess(executable, arguments, {.capture = OutputCapture::Combined, .timeout = std::nullopt}, &failedOutput);
  if (!run) return Fail("ffmpeg failed: " + run.error().Text() + ", output: " + failedOutput);
  return std::move(run->output);
}

}  // namespace zelk::domain::rendering
