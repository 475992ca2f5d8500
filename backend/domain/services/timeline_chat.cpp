/*
 * Turns a user's description or edit request into a validated timeline by asking a language model,
 * retrying when the answer does not check out. GenerateTimeline builds a prompt from the
 * resources, the project settings, the timeline schema and a cast list. It then loops up to
 * kMaxAttempts times: it sends the conversation, checks that the answer is complete, extracts JSON
 * and validates it. EditTimeline follows the same loop, but the model answers with a JSON Patch,
 * which is extracted, checked, decoded and applied to the current timeline before validation.
 * Pictures can go with an edit and are dropped once if the server rejects them. Send keeps a free
 * chat history under a mutex, and every request and response is also written to a debug log.
 */
#include "backend/domain/services/timeline_chat.h"

#include <algorithm>

#include "backend/base/log.h"
#include "backend/domain/models/timeline_schema.h"
#include "backend/domain/services/json_patch.h"
#include "backend/domain/services/timeline_validation.h"
#include "backend/prompts/prompts.h"

namespace zelk::domain::services {

using external::Message;

// A debug log that cannot be saved only logs a warning, prefixed by the caller's `warning` text,
// so a logging problem never stops a model call.
void TimelineChat::recordRequest(const std::string& text, const char* warning) {
  if (auto saved = debugLogRepository_->SavePromptRequest(text); !saved) {
    Log(LogLevel::Warning, std::string(warning) + saved.error().Text());
  }
}

// Like recordRequest, a failed save only logs a warning and returns.
void TimelineChat::recordResponse(const std::string& text) {
  if (auto saved = debugLogRepository_->SavePromptResponse(text); !saved) {
    Log(LogLevel::Warning, "failed to save debug log response: " + saved.error().Text());
  }
}

// Returns the plain resources and settings documents as a pair, in that order. Settings are not
// loaded when the resources fail, and either failure is logged with `prefix` and wrapped.
Result<std::pair<std::string, std::string>> TimelineChat::loadResourcesAndSettings(
    const std::string& prefix) {
  auto resources = resourcesRepository_->LoadPlain();
  if (!resources) {
    Log(LogLevel::Error, prefix + "Failed to load resources: " + resources.error().Text());
    return FailWrap("failed to load resources", resources.error());
  }
  auto settings = projectSettingsRepository_->LoadPlain();
  if (!settings) {
    Log(LogLevel::Error, prefix + "Failed to load project settings: " + settings.error().Text());
    return FailWrap("failed to load project settings", settings.error());
  }
  return std::pair(std::move(*resources), std::move(*settings));
}

// Builds one line per stored label, such as "- narrator: VOICEVOX X (normal), language Japanese"
// for a label whose style 3 the engine lists under speaker X as style "normal". The result is
// empty when the settings fail to load, are absent or store no voices.
std::string TimelineChat::castList() {
  auto settings = projectSettingsRepository_->Load();
  if (!settings || !settings->has_value() || (*settings)->voices.empty()) return "";
  // The engine's names make the cast readable; without them the styles stay numbers.
  std::vector<external::Voice> engineVoices;
  // The engine is asked for its speakers only when a client exists and at least one label uses
  // VOICEVOX. A failed listing leaves engineVoices empty, so the names fall back to style numbers.
  const bool anyVoicevox = std::any_of((*settings)->voices.begin(), (*settings)->voices.end(),
                                       [](const auto& entry) { return models::EngineOf(entry.second) == models::kEngineVoicevox; });
  if (voices_ && anyVoicevox) {
    if (auto listed = voices_->Speakers()) engineVoices = std::move(*listed);
  }
  std::string list;
  for (const auto& [label, voice] : (*settings)->voices) {
    const std::string_view engine = models::EngineOf(voice);
    std::string name;
    if (engine == models::kEngineSpeechServer) {
      name = "speech server voice " + voice.voice + " (speaks the language of its lines)";
    } else if (engine == models::kEngineBuiltin) {
      name = "built-in voice " + voice.voice + ", language " + voice.voice;
    } else {
      name = "VOICEVOX style " + std::to_string(voice.styleId);
      // Every speaker's styles are scanned in full, so when two entries share the id, the last
      // match gives the name.
      for (const auto& speaker : engineVoices) {
        for (const auto& style : speaker.styles) {
          if (style.id == voice.styleId) name = "VOICEVOX " + speaker.name + " (" + style.name + ")";
        }
      }
      name += ", language Japanese";
    }
    list += "- " + label + ": " + name + "\n";
  }
  // Drops the newline after the last entry.
  if (!list.empty()) list.pop_back();
  return list;
}

namespace {

// An answer that did not reach its natural end is not a whole answer: the
// attempt ends with the reason instead of a puzzling extraction failure.
Status CheckComplete(const external::GenerationResult& answer) {
  // The termination reason is compared as a string, so any other reason, an empty one included,
  // counts as complete.
  if (answer.terminationReason == "max_tokens") {
    return Fail(
        codes::ModelMaxTokens,
        "the model's answer was cut off at its output token limit (stop_reason max_tokens)");
  }
  if (answer.terminationReason == "refusal") {
    return Fail(codes::ModelRefusal, "the model declined to answer (stop_reason refusal)");
  }
  return Ok();
}

}  // namespace

// Attempts are not a fraction of work, so done and total stay zero. Without an emitter this does
// nothing.
void TimelineChat::reportAttempt(const char* stage, int attempt) {
  if (progress_)
    progress_->EmitAiProgress({.stage = stage, .attempt = attempt, .done = 0, .total = 0});
}

Result<models::TimelineData> TimelineChat::GenerateTimeline(const std::string& description) {
  const std::string prefix = "Timeline Generation: ";
  Log(LogLevel::Info, prefix + "Starting timeline generation");
  Log(LogLevel::Info, prefix + "Loading repository data");
  // ZELK_TRY returns the loading error from GenerateTimeline at once.
  auto documents = ZELK_TRY(loadResourcesAndSettings(prefix));
  const auto& [resources, settings] = documents;
  Log(LogLevel::Info, prefix + "Repository data loaded successfully");
  Log(LogLevel::Info, prefix + "Building prompt");
  auto prompt = prompts::ai_timeline_generation::BuildPrompt(
      std::string(models::TimelineSchema()), resources, settings, description, castList());
  if (!prompt) {
    Log(LogLevel::Error, prefix + "Failed to build prompt: " + prompt.error().Text());
    return FailWrap("failed to build prompt", prompt.error());
  }
  Log(LogLevel::Info, prefix + "Prompt built successfully");

  // A failed validation adds two messages to this conversation, the model's answer and then the
  // retry prompt, so the next attempt sees its earlier answer next to the reason it failed.
  std::vector<Message> conversation{{"user", *prompt}};
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    Log(LogLevel::Info,
        prefix + "Attempt " + std::to_string(attempt) + "/" + std::to_string(kMaxAttempts));
    reportAttempt("generating", attempt);
    // Only the first prompt is recorded here, on every attempt; retry prompts are recorded where
    // they are built.
    recordRequest(*prompt, "failed to save debug log request: ");
    auto answer =
        client_->SendMessageWithSystem(conversation, prompts::kGenerationSystemPrompt, kModel);
    // An API failure is not retried: it ends the generation on whichever attempt it happens.
    if (!answer) {
      Log(LogLevel::Error, prefix + "Failed to call Claude API on attempt " +
                               std::to_string(attempt) + ": " + answer.error().Text());
      return FailWrap("failed to call Claude API", answer.error());
    }
    Log(LogLevel::Info,
        prefix + "Received response from Claude API (attempt " + std::to_string(attempt) + ")");
    recordResponse(answer->content);
    // A truncated or refused answer also ends the generation without a retry.
    if (auto complete = CheckComplete(*answer); !complete) {
      Log(LogLevel::Error, prefix + "Incomplete answer on attempt " + std::to_string(attempt) +
                               ": " + complete.error().Text());
      return Fail(complete.error());
    }
    Log(LogLevel::Info, prefix + "Extracting JSON from response");
    auto json = extractJSONFromResponse(answer->content);
    // Failing to find JSON ends the generation right away with ModelNoJsonBlock and the attempt
    // number; only validation failures lead to a retry.
    if (!json) {
      Log(LogLevel::Error, prefix + "Failed to extract JSON from response: " + json.error().Text());
      return std::unexpected(WrapCoded(codes::ModelNoJsonBlock,
                                       "failed to extract JSON from response", json.error(),
                                       {{"attempts", int64_t{attempt}}}));
    }
    Log(LogLevel::Info, prefix + "JSON extracted successfully");
    Log(LogLevel::Info, prefix + "Validating timeline JSON");
    auto timeline = validateTimelineJSON(*json, models::TimelineSchema());
    if (timeline) {
      Log(LogLevel::Info, prefix + "Validation successful, timeline generated");
      return timeline;
    }
    Log(LogLevel::Warning, prefix + "Validation failed on attempt " + std::to_string(attempt) +
                               ": " + timeline.error().Text());
    // On the last attempt, the error carries the attempt count and the last validation message.
    if (attempt == kMaxAttempts) {
      Log(LogLevel::Error, prefix + "All attempts failed");
      return std::unexpected(WrapCoded(
          codes::ModelInvalidAnswer,
          "validation failed after " + std::to_string(kMaxAttempts) + " attempts", timeline.error(),
          {{"attempts", int64_t{kMaxAttempts}}, {"message", timeline.error().Text()}}));
    }
    Log(LogLevel::Info,
        prefix + "Preparing retry prompt for attempt " + std::to_string(attempt + 1));
    auto retry = prompts::ai_timeline_retry::BuildPrompt(timeline.error().Text());
    if (!retry) {
      Log(LogLevel::Error, prefix + "Failed to build retry prompt: " + retry.error().Text());
      return FailWrap("failed to build retry prompt", retry.error());
    }
    recordRequest(*retry, "failed to save debug log retry request: ");
    conversation.push_back({"assistant", answer->content});
    conversation.push_back({"user", *retry});
  }
  // Each pass through the loop either returns or goes on to another attempt, and the last attempt
  // always returns, so this is reached only when kMaxAttempts is below one.
  return Fail("validation failed");
}

namespace {

// Holds the texts for one failing stage of patch handling: the warning prefix, the final log line,
// the final error with a %d slot for the attempt count, the retry log line, and the prefix placed
// before the error in the retry prompt.
struct FailureKind {
  const char* failureLine;
  const char* finalLine;
  const char* finalError;
  const char* retryLine;
  const char* retryPrefix;
};

const FailureKind kExtraction{
    "Failed to extract JSON Patch: ", "JSON Patch extraction failed after all attempts",
    "failed to extract JSON Patch from response after %d attempts",
    "Preparing retry for JSON Patch extraction", "JSON Patch extraction failed: "};
const FailureKind kPatchSchema{
    "JSON Patch validation failed: ", "JSON Patch validation failed after all attempts",
    "JSON Patch validation failed after %d attempts", "Preparing retry for JSON Patch validation",
    "JSON Patch format validation failed: "};
const FailureKind kDecode{
    "Failed to decode JSON Patch: ", "JSON Patch decode failed after all attempts",
    "failed to decode JSON Patch after %d attempts", "Preparing retry for JSON Patch decode",
    "JSON Patch decode failed: "};
const FailureKind kApplication{
    "Failed to apply JSON Patch: ", "JSON Patch application failed after all attempts",
    "failed to apply JSON Patch after %d attempts", "Preparing retry for JSON Patch application",
    "JSON Patch application failed: "};
const FailureKind kTimelineSchema{
    "Timeline validation failed: ", "Timeline validation failed after all attempts",
    "timeline validation failed after %d attempts", "Preparing retry for timeline validation",
    "Timeline validation failed: "};

// Replaces only the first "%d". For example, "failed to decode JSON Patch after %d attempts" with
// 3 gives "...after 3 attempts"; a format without "%d" comes back unchanged.
std::string WithAttempts(const char* format, int attempts) {
  std::string text = format;
  size_t at = text.find("%d");
  if (at != std::string::npos) text.replace(at, 2, std::to_string(attempts));
  return text;
}

// Whether a failed request may have failed for its pictures alone: the
// server refused the request as malformed (or named the model, which takes
// no pictures).
bool RefusedPictures(const Error& error) {
  // An unknown-model error always counts. An HTTP error counts only when its first "status" value
  // is an integer equal to 400, 415 or 422; a status of another type, or no status at all, does
  // not count.
  if (error.Code() == codes::ModelUnknownModel.name) return true;
  if (error.Code() != codes::ModelHttpError.name) return false;
  for (const auto& value : error.Values()) {
    if (value.name != "status") continue;
    const auto* status = std::get_if<int64_t>(&value.value);
    return status != nullptr && (*status == 400 || *status == 415 || *status == 422);
  }
  return false;
}

}  // namespace

// `trace` and `imagesSent` are optional outputs and may be null. When given, they are written only
// on success and to report whether pictures went out.
Result<models::TimelineData> TimelineChat::EditTimeline(const std::string& request,
                                                        const char* progressStage, EditTrace* trace,
                                                        std::vector<external::ImagePart> images,
                                                        bool* imagesSent) {
  const std::string prefix = "Timeline Editing: ";
  Log(LogLevel::Info, prefix + "Starting timeline editing");
  Log(LogLevel::Info, prefix + "Loading repository data");
  // The current timeline is loaded once, and every attempt applies its patch to this same
  // document, not to an earlier attempt's result.
  auto current = timelineRepository_->LoadPlain();
  if (!current) {
    Log(LogLevel::Error, prefix + "Failed to load timeline: " + current.error().Text());
    return FailWrap("failed to load timeline", current.error());
  }
  auto documents = ZELK_TRY(loadResourcesAndSettings(prefix));
  const auto& [resources, settings] = documents;
  Log(LogLevel::Info, prefix + "Repository data loaded successfully");
  Log(LogLevel::Info, prefix + "Building prompt");
  auto prompt = prompts::ai_timeline_editing::BuildPrompt(std::string(models::TimelineSchema()),
                                                          std::string(kJSONPatchSchema), *current,
                                                          resources, settings, request, castList());
  if (!prompt) {
    Log(LogLevel::Error, prefix + "Failed to build prompt: " + prompt.error().Text());
    return FailWrap("failed to build prompt", prompt.error());
  }
  Log(LogLevel::Info, prefix + "Prompt built successfully");

  std::vector<Message> conversation{{"user", *prompt, std::move(images)}};
  // Reports up front whether pictures are attached; it is cleared below if they are dropped.
  if (imagesSent) *imagesSent = !conversation.front().images.empty();
  for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
    Log(LogLevel::Info,
        prefix + "Attempt " + std::to_string(attempt) + "/" + std::to_string(kMaxAttempts));
    reportAttempt(progressStage, attempt);
    recordRequest(*prompt, "failed to save debug log request: ");
    auto answer =
        client_->SendMessageWithSystem(conversation, prompts::kEditingSystemPrompt, kModel);
    // When the server seems to reject the pictures, the same attempt asks again with the text
    // alone. The pictures stay removed for all later attempts, and if this second call also fails,
    // the error below ends the edit.
    if (!answer && !conversation.front().images.empty() && RefusedPictures(answer.error())) {
      Log(LogLevel::Warning,
          prefix + "The model refused the pictures; asking again with the text alone: " +
              answer.error().Text());
      conversation.front().images.clear();
      if (imagesSent) *imagesSent = false;
      answer = client_->SendMessageWithSystem(conversation, prompts::kEditingSystemPrompt, kModel);
    }
    if (!answer) {
      Log(LogLevel::Error, prefix + "Failed to call Claude API on attempt " +
                               std::to_string(attempt) + ": " + answer.error().Text());
      return FailWrap("failed to call Claude API", answer.error());
    }
    Log(LogLevel::Info,
        prefix + "Received response from Claude API (attempt " + std::to_string(attempt) + ")");
    recordResponse(answer->content);
    if (auto complete = CheckComplete(*answer); !complete) {
      Log(LogLevel::Error, prefix + "Incomplete answer on attempt " + std::to_string(attempt) +
                               ": " + complete.error().Text());
      return Fail(complete.error());
    }

    // The stages run in order: extract, check against the patch schema, decode, apply and validate
    // the timeline. The first stage that fails sets both kind and failure, and success returns
    // early, so both are set when the code reaches the logging below.
    const FailureKind* kind = nullptr;
    std::optional<Error> failure;
    Log(LogLevel::Info, prefix + "Extracting JSON Patch from response");
    auto patch = extractJSONPatchFromResponse(answer->content);
    if (!patch) {
      kind = &kExtraction;
      failure = patch.error();
    } else {
      Log(LogLevel::Info, prefix + "JSON Patch extracted successfully");
      Log(LogLevel::Info, prefix + "Validating JSON Patch format");
      if (auto valid = validateJSONPatch(*patch); !valid) {
        kind = &kPatchSchema;
        failure = valid.error();
      } else {
        Log(LogLevel::Info, prefix + "JSON Patch validation successful");
        Log(LogLevel::Info, prefix + "Applying JSON Patch to current timeline");
        auto decoded = JSONPatch::Decode(*patch);
        if (!decoded) {
          kind = &kDecode;
          failure = decoded.error();
        } else {
          auto patched = (*decoded)->Apply(*current);
          if (!patched) {
            kind = &kApplication;
            failure = patched.error();
          } else {
            Log(LogLevel::Info, prefix + "JSON Patch applied successfully");
            Log(LogLevel::Info, prefix + "Validating modified timeline");
            auto timeline = validateTimelineJSON(*patched, models::TimelineSchema());
            if (timeline) {
              Log(LogLevel::Info, prefix + "Timeline validation successful, editing completed");
              // The trace records the timeline before the edit and the patch text that produced
              // the accepted result.
              if (trace) *trace = EditTrace{*current, *patch};
              return timeline;
            }
            kind = &kTimelineSchema;
            failure = timeline.error();
          }
        }
      }
    }

    Log(LogLevel::Warning, prefix + kind->failureLine + failure->Text());
    if (attempt == kMaxAttempts) {
      Log(LogLevel::Error, prefix + kind->finalLine);
      const ErrorValues values{{"attempts", int64_t{kMaxAttempts}}, {"message", failure->Text()}};
      // Only an extraction failure maps to ModelNoJsonBlock; every later stage ends as
      // ModelInvalidAnswer.
      return std::unexpected(
          WrapCoded(kind == &kExtraction ? codes::ModelNoJsonBlock : codes::ModelInvalidAnswer,
                    WithAttempts(kind->finalError, kMaxAttempts), *failure, values));
    }
    Log(LogLevel::Info, prefix + kind->retryLine);
    // The retry prompt receives the stage's prefix plus the error text, for example "JSON Patch
    // decode failed: " followed by the decoder's message.
    auto retry =
        prompts::ai_timeline_editing_retry::BuildPrompt(kind->retryPrefix + failure->Text());
    if (!retry) {
      Log(LogLevel::Error, prefix + "Failed to build retry prompt: " + retry.error().Text());
      return FailWrap("failed to build retry prompt", retry.error());
    }
    recordRequest(*retry, "failed to save debug log retry request: ");
    conversation.push_back({"assistant", answer->content});
    conversation.push_back({"user", *retry});
  }
  return Fail("editing failed");
}

// Sends one chat turn. It has no retry and no completion check, and it hands the termination
// reason back to the caller.
Result<SendResult> TimelineChat::Send(const std::string& prompt, const std::string& model) {
  Log(LogLevel::Info, "Claude Chat: Sending message to model " + model);
  recordRequest(prompt, "failed to save debug log request: ");
  std::vector<Message> conversation;
  {
    // The user turn is added and the history copied under the lock, so the lock is not held during
    // the network call. If the call fails, the user turn remains in the history with no reply
    // after it.
    std::lock_guard lock(historyMutex_);
    history_.push_back({"user", prompt});
    conversation = history_;
  }
  auto answer = client_->SendMessage(conversation, model);
  if (!answer) {
    Log(LogLevel::Error,
        "Claude Chat: Failed to send message to Claude API: " + answer.error().Text());
    return Fail(answer.error());
  }
  Log(LogLevel::Info, "Claude Chat: Received response from Claude API (length: " +
                          std::to_string(answer->content.size()) + " chars)");
  recordResponse(answer->content);
  {
    std::lock_guard lock(historyMutex_);
    history_.push_back({"assistant", answer->content});
  }
  return SendResult{answer->content, answer->terminationReason};
}

// Returns a copy, so callers can read it without holding the mutex.
std::vector<Message> TimelineChat::GetHistory() {
  std::lock_guard lock(historyMutex_);
  return history_;
}

// Builds a TimelineChat from the given ports. `voices` may be null, in which case castList shows
// VOICEVOX styles by number.
std::shared_ptr<Chat> NewTimelineChat(
    std::shared_ptr<external::Client> client,
    std::shared_ptr<repository::TimelineRepository> timelineRepository,
    std::shared_ptr<repository::ResourcesRepository> resourcesRepository,
    std::shared_ptr<repository::ProjectSettingsRepository> projectSettingsRepository,
    std::shared_ptr<repository::DebugLogRepository> debugLogRepository,
    std::shared_ptr<system::IEventEmitter> progress,
    std::shared_ptr<external::VoiceVoxClient> voices) {
  return std::make_shared<TimelineChat>(
      std::move(client), std::move(timelineRepository), std::move(resourcesRepository),
      std::move(projectSettingsRepository), std::move(debugLogRepository), std::move(progress),
      std::move(voices));
}

}  // namespace zelk::domain::services
