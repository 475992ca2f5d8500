#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/ports/session_documents_repositories.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "backend/render/render_quality.h"
#include "backend/render/video_maker.h"

namespace zelk::usecase {

// Foretells what rendering the session's video costs at each quality. Once
// the project has been rendered, its last rendering's measure gives the
// figures. Before that, the size comes from the video itself: about a second
// of its frames, spread over it, is drawn and encoded at the project's
// quality and size, and what those frames cost is scaled to the whole video.
// The sample is kept while the documents and media stay as they are; a
// request for other documents stops a sample still under way.
class RenderingEstimate {
 public:
  RenderingEstimate(std::shared_ptr<render::IFrameCalculator> frameCalculator,
                    std::shared_ptr<render::FrameMaker> frameMaker,
                    std::shared_ptr<render::VideoMaker> videoMaker,
                    domain::repository::SessionDocumentsRepositories documents);

  // The costs of the three presets. A sample that fails leaves the rough
  // figures of the benchmark scene (logged); one stopped by a newer request
  // fails with RenderingCancelled().
  [[nodiscard]] Result<std::vector<render::RenderingCost>> Estimate();

  // The sample of the documents as they are now, made unless kept.
  [[nodiscard]] Result<render::SampledSize> Sample();

 private:
  [[nodiscard]] Result<render::SampledSize> sample(uint64_t ticket);
  [[nodiscard]] Result<render::SampledSize> makeSample(const std::atomic<bool>& stop);
  // Stops the sample under way (called with mutex_ held).
  void stopRunning();

  std::shared_ptr<render::IFrameCalculator> frameCalculator_;
  std::shared_ptr<render::FrameMaker> frameMaker_;
  std::shared_ptr<render::VideoMaker> videoMaker_;
  domain::repository::SessionDocumentsRepositories documents_;

  std::atomic<uint64_t> latest_{0};  // the number of the newest request
  std::mutex sampling_;              // one sample at a time
  std::mutex mutex_;                 // guards the members below
  std::string keptKey_;
  std::optional<render::SampledSize> kept_;
  std::string runningKey_;
  std::shared_ptr<std::atomic<bool>> running_;    // the stop flag of the sample under way
  render::VideoStream* runningStream_ = nullptr;  // its encoder, once started
};

std::shared_ptr<RenderingEstimate> NewRenderingEstimate(
    std::shared_ptr<render::IFrameCalculator> frameCalculator,
    std::shared_ptr<render::FrameMaker> frameMaker, std::shared_ptr<render::VideoMaker> videoMaker,
    domain::repository::SessionDocumentsRepositories documents);

}  // namespace zelk::usecase
