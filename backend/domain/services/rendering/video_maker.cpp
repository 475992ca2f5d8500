#include "backend/domain/services/rendering/video_maker.h"

#include <cstdio>
#include <vector>

#include "backend/base/paths.h"
#include "backend/base/text.h"
#include "backend/domain/services/rendering/ffmpeg_path.h"

namespace zelk::domain::rendering {

Status VideoMaker::GenerateVideo(const std::string& framesDir, const std::string& audioPath,
                                 const models::ProjectSettingData& settings, double duration,
                                 const std::string& outputPath) {
  // FFmpeg expands the number itself and finds the first frame among 0 to 4,
  // so numbering from 1 needs no start number.
  const std::string pattern = JoinPath(framesDir, "Frame%02d.png");
  const bool withAudio = !audioPath.empty() && StatOk(audioPath);
  std::vector<std::string> arguments = {"-framerate", std::to_string(settings.video.fps), "-i", pattern};
  if (withAudio) arguments.insert(arguments.end(), {"-i", audioPath});
  arguments.insert(arguments.end(),
                   {"-s", std::to_string(settings.video.width) + "x" + std::to_string(settings.video.height), "-c:v",
                    "libx264", "-pix_fmt", "yuv420p"});
  if (withAudio) {
    // The video lasts as long as its content: no stream is cut to the other's
    // length, and the limit is the exact length, not a rounded one.
    arguments.insert(arguments.end(), {"-c:a", "aac", "-b:a", "192k", "-t", FormatFixed(duration, 3)});
  }
  arguments.insert(arguments.end(), {"-y", FileArgument(outputPath)});

  auto executable = GetFFmpegPath(*appSettingsRepository_);
  if (!executable) return FailWrap("failed to get ffmpeg path", executable.error());
  auto output = RunFFmpeg(*executable, arguments);
  if (!output) return std::unexpected(output.error());
  return Ok();
}

std::shared_ptr<VideoMaker> NewVideoMaker(std::shared_ptr<repository::AppSettingsRepository> appSettingsRepository) {
  return std::make_shared<VideoMaker>(std::move(appSettingsRepository));
}

}  // namespace zelk::domain::rendering
