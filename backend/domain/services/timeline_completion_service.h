#pragma once

#include <memory>

#include "backend/base/error.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/ports/timeline_repository.h"
#include "backend/domain/services/session_document_lock.h"
#include "backend/domain/services/text2speech_service.h"
#include "backend/domain/services/timeline_chat.h"

namespace zelk::domain::services {

// What a completion could not do. A voicing or re-timing failure does not fail
// the completion (the timeline stays usable), but the user must hear of it.
struct CompletionReport {
  int64_t speechLines = 0;       // speech events that needed a voice
  int64_t voiced = 0;            // of which were voiced
  bool voicingDisabled = false;  // no speech engine is configured: none was tried
  std::string voicingError;      // the first voicing failure, when any failed
  std::string adjustmentError;   // the re-timing to the voices failed
  // The codes and values of those failures, from which the page explains them.
  std::string voicingErrorCode;
  ErrorValues voicingErrorValues;
  std::string adjustmentErrorCode;
  ErrorValues adjustmentErrorValues;
  // The tokens the whole request took, and the project's total after it
  // (filled in by whoever knows the session's meter).
  models::TokenUsage used;
  models::TokenUsage total;
};

// Completes a timeline after generation or editing: voices every speech event
// that has no audio yet, saves the timeline, then has the model re-time it.
class TimelineCompletionService {
 public:
  virtual ~TimelineCompletionService() = default;
  [[nodiscard]] virtual Result<CompletionReport> ExecuteCompletion(
      SpeechTiming timing = SpeechTiming::Provisional) = 0;
};

class TimelineCompletionServiceImpl final : public TimelineCompletionService {
 public:
  TimelineCompletionServiceImpl(
      std::shared_ptr<repository::TimelineRepository> timelineRepository,
      std::shared_ptr<Text2SpeechService> text2SpeechService, std::shared_ptr<Chat> timelineChat,
      std::shared_ptr<system::IEventEmitter> eventEmitter, std::shared_ptr<SessionDocumentLock> lock)
      : timelineRepository_(std::move(timelineRepository)),
        text2SpeechService_(std::move(text2SpeechService)),
        timelineChat_(std::move(timelineChat)),
        eventEmitter_(std::move(eventEmitter)),
        lock_(std::move(lock)) {}

  Result<CompletionReport> ExecuteCompletion(
      SpeechTiming timing = SpeechTiming::Provisional) override;

 private:
  Status resolveAdjustmentState();
  Status save(const models::TimelineData& timeline);

  std::shared_ptr<repository::TimelineRepository> timelineRepository_;
  std::shared_ptr<Text2SpeechService> text2SpeechService_;
  std::shared_ptr<Chat> timelineChat_;
  std::shared_ptr<system::IEventEmitter> eventEmitter_;
  std::shared_ptr<SessionDocumentLock> lock_;
};

std::shared_ptr<TimelineCompletionService> NewTimelineCompletionService(
    std::shared_ptr<repository::TimelineRepository> timelineRepository,
    std::shared_ptr<Text2SpeechService> text2SpeechService, std::shared_ptr<Chat> timelineChat,
    std::shared_ptr<system::IEventEmitter> eventEmitter, std::shared_ptr<SessionDocumentLock> lock);

}  // namespace zelk::domain::services
