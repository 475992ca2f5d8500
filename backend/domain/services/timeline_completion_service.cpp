/*
 * Loads the session's timeline and voices, through the Text2SpeechService, each speech event that
 * has no audio. It then saves the timeline and has the timeline chat re-time it with a fixed
 * instruction, saving the edited result. A voicing failure or a re-timing failure does not fail
 * the call: the first voicing error and the re-timing error are copied into the CompletionReport.
 * Only a failed load or save returns an error. Progress events go out per line with stage
 * "voicing" and once with "adjusting". Each write takes the session document lock's mutex.
 */
#include "backend/domain/services/timeline_completion_service.h"

#include "backend/base/log.h"
#include "backend/base/text.h"
#include "backend/prompts/prompts.h"

namespace zelk::domain::services {

using namespace models;

namespace {
// Both loops use this test, so an event of another type, or one without its text2speech payload,
// is neither counted nor voiced.
bool NeedsVoicing(const Event& event) {
  return event.type == "text2speech" && event.text2speech && !event.text2speech->audio;
}
}  // namespace

Status TimelineCompletionServiceImpl::save(const TimelineData& timeline) {
  // Only the write is held under the session document lock; the load and the voicing run without
  // it.
  std::lock_guard lock(lock_->mutex);
  return timelineRepository_->Save(timeline);
}

Result<CompletionReport> TimelineCompletionServiceImpl::ExecuteCompletion(SpeechTiming timing) {
  Log(LogLevel::Info, "タイムライン完成処理を開始します");
  CompletionReport report;
  auto loaded =
      ZELK_TRY_WRAP(timelineRepository_->Load(), "タイムラインデータの読み込みに失敗しました");
  // A session without a timeline is not an error: the report comes back with zero lines and zero
  // voiced.
  if (!loaded.has_value()) {
    Log(LogLevel::Info, "タイムラインが存在しないため処理をスキップします");
    return report;
  }
  TimelineData timeline = std::move(*loaded);
  Log(LogLevel::Info, "タイムラインデータを読み込みました（イベント数: " +
                          std::to_string(timeline.timeline.size()) + "）");
  int64_t needing = 0;
  // The bool adds as 0 or 1, so this first pass fixes the total that the progress events report
  // before any voicing starts.
  for (const auto& event : timeline.timeline) needing += NeedsVoicing(event);
  report.speechLines = needing;
  // Every line can be voiced: without an engine or server set, by the
  // built-in voice.
  int voiced = 0;
  int64_t attempted = 0;
  for (auto& event : timeline.timeline) {
    if (!NeedsVoicing(event)) continue;
    // `done` is read before the increment, so with 3 lines the events report 0, 1 and 2 of 3.
    if (eventEmitter_) eventEmitter_->EmitAiProgress({.stage = "voicing", .attempt = 0, .done = attempted, .total = needing});
    ++attempted;
    Log(LogLevel::Info, "text2speechイベントの音声生成を開始します（テキスト: " +
                            Utf8Prefix(event.text2speech->text, 50) + "...）");
    // On failure the loop moves on to the next line, so one bad line does not stop the others.
    if (auto generated = text2SpeechService_->GenerateAudio(*event.text2speech, timing); !generated) {
      Log(LogLevel::Warning,
          "text2speechイベントの音声生成に失敗しました: " + generated.error().Text());
      // Only the first failure's text, code and values reach the report; later failures are only
      // logged.
      if (report.voicingError.empty()) {
        report.voicingError = generated.error().Text();
        report.voicingErrorCode = generated.error().Code();
        report.voicingErrorValues = generated.error().Values();
      }
      continue;
    }
    ++voiced;
    Log(LogLevel::Info, "text2speechイベントの音声生成が完了しました（処理済み: " +
                            std::to_string(voiced) + "件）");
  }
  if (voiced > 0) {
    Log(LogLevel::Info,
        "合計" + std::to_string(voiced) + "件のtext2speechイベントの音声生成が完了しました");
  } else {
    Log(LogLevel::Info, "音声生成が必要なtext2speechイベントはありませんでした");
  }
  report.voiced = voiced;
  // When nothing was voiced, neither the save nor the re-timing runs.
  if (voiced > 0) {
    Log(LogLevel::Info, "タイムラインデータを保存します");
    // Unlike a voicing or re-timing failure, a failed save fails the whole completion.
    ZELK_TRY_WRAP(save(timeline), "タイムラインデータの保存に失敗しました");
    Log(LogLevel::Info, "要調整状態の解消処理を開始します");
    // A re-timing failure is only recorded: the voiced timeline saved above stays as it is.
    if (auto adjusted = resolveAdjustmentState(); !adjusted) {
      Log(LogLevel::Warning, "要調整状態の解消に失敗しました: " + adjusted.error().Text());
      report.adjustmentError = adjusted.error().Text();
      report.adjustmentErrorCode = adjusted.error().Code();
      report.adjustmentErrorValues = adjusted.error().Values();
    } else {
      Log(LogLevel::Info, "要調整状態の解消処理が完了しました");
    }
  }
  Log(LogLevel::Info, "タイムライン完成処理が完了しました");
  return report;
}

Status TimelineCompletionServiceImpl::resolveAdjustmentState() {
  Log(LogLevel::Info, "AIによるタイムライン時間調整を開始します");
  if (eventEmitter_) eventEmitter_->EmitAiProgress({.stage = "adjusting", .attempt = 0, .done = 0, .total = 0});
  // EditTimeline is not part of the Chat interface, so any other Chat implementation makes the
  // re-timing fail here, and the caller records that failure in the report.
  auto* chat = dynamic_cast<TimelineChat*>(timelineChat_.get());
  if (!chat) return FailWrap("AIタイムライン編集による時間調整に失敗しました", Error("claude chat service is not of expected type"));
  auto edited =
      ZELK_TRY_WRAP(chat->EditTimeline(prompts::kTimingAdjustmentInstruction, "adjusting"),
                    "AIタイムライン編集による時間調整に失敗しました");
  Log(LogLevel::Info, "AIによるタイムライン時間調整が完了しました");
  Log(LogLevel::Info, "完成版タイムラインデータを保存します");
  ZELK_TRY_WRAP(save(edited), "完成版タイムラインデータの保存に失敗しました");
  Log(LogLevel::Info, "完成版タイムラインデータの保存が完了しました");
  return Ok();
}

std::shared_ptr<TimelineCompletionService> NewTimelineCompletionService(
    std::shared_ptr<repository::TimelineRepository> timelineRepository,
    std::shared_ptr<Text2SpeechService> text2SpeechService, std::shared_ptr<Chat> timelineChat,
    std::shared_ptr<system::IEventEmitter> eventEmitter, std::shared_ptr<SessionDocumentLock> lock) {
  return std::make_shared<TimelineCompletionServiceImpl>(std::move(timelineRepository), std::move(text2SpeechService),
                                                         std::move(timelineChat), std::move(eventEmitter),
                                                         std::move(lock));
}

}  // namespace zelk::domain::services
