/*
 * Meters the model's token use for a session. MeteredClient wraps a client, and for each
 * successful answer from either send call it passes the answer's usage to UsageMeter::Add,
 * returning the answer unchanged. Add keeps an in-memory count under its own mutex. Separately,
 * under the shared session document lock, it adds the same tokens to the total stored with the
 * project. Counted and Total read those two figures back, and Announce emits the project update
 * event.
 */
#include "backend/domain/services/usage_meter.h"

#include "backend/base/log.h"

namespace zelk::domain::services {

namespace {

class MeteredClient final : public external::Client {
 public:
  MeteredClient(std::shared_ptr<external::Client> client, std::shared_ptr<UsageMeter> meter)
      : client_(std::move(client)), meter_(std::move(meter)) {}

  Result<external::GenerationResult> SendMessage(const std::vector<external::Message>& messages,
                                                 const std::string& model) override {
    return counted(client_->SendMessage(messages, model));
  }
  Result<external::GenerationResult> SendMessageWithSystem(const std::vector<external::Message>& messages,
                                                           const std::string& systemPrompt,
                                                           const std::string& model) override {
    return counted(client_->SendMessageWithSystem(messages, systemPrompt, model));
  }

 private:
  // A failed answer is passed through without being counted.
  Result<external::GenerationResult> counted(Result<external::GenerationResult> answer) {
    if (answer) meter_->Add(answer->usage);
    return answer;
  }

  std::shared_ptr<external::Client> client_;
  std::shared_ptr<UsageMeter> meter_;
};

}  // namespace

void UsageMeter::Add(const models::TokenUsage& usage) {
  // With nothing to count, project.json is neither read nor written.
  if (usage.input == 0 && usage.output == 0) return;
  {
    // The in-memory count is updated and its mutex released before the document lock is taken, so
    // Counted never waits on the file.
    std::lock_guard lock(mutex_);
    counted_.input += usage.input;
    counted_.output += usage.output;
  }
  {
    // The shared lock makes load, add and save one step with respect to other holders of the same
    // session document lock.
    std::lock_guard documents(lock_->mutex);
    auto project = projectRepository_->Load();
    // An error, or an empty value when there is no project file, only logs a warning; the
    // in-memory count has already taken the tokens.
    if (!project || !project->has_value()) {
      Log(LogLevel::Warning,
          "the tokens used could not be added to the project: " +
              (project ? std::string("project.json is missing") : project.error().Text()));
      return;
    }
    // A project with no tokens yet starts from zero, so adding 100 input tokens stores an input of
    // 100.
    models::TokenUsage total = (*project)->tokens.value_or(models::TokenUsage{});
    total.input += usage.input;
    total.output += usage.output;
    (*project)->tokens = total;
    if (auto saved = projectRepository_->Save(**project); !saved) {
      Log(LogLevel::Warning,
          "the tokens used could not be added to the project: " + saved.error().Text());
    }
  }
}

void UsageMeter::Announce() {
  if (auto emitted = eventEmitter_->EmitUpdateStateProject(); !emitted) {
    Log(LogLevel::Warning, "failed to emit project update event: " + emitted.error().Text());
  }
}

models::TokenUsage UsageMeter::Counted() {
  std::lock_guard lock(mutex_);
  return counted_;
}

models::TokenUsage UsageMeter::Total() {
  auto project = projectRepository_->Load();
  // An unreadable or missing project reads as zero tokens.
  if (!project || !project->has_value()) return {};
  return (*project)->tokens.value_or(models::TokenUsage{});
}

std::shared_ptr<UsageMeter> NewUsageMeter(std::shared_ptr<repository::ProjectRepository> projectRepository,
                                          std::shared_ptr<system::IEventEmitter> eventEmitter,
                                          std::shared_ptr<SessionDocumentLock> lock) {
  return std::make_shared<UsageMeter>(std::move(projectRepository), std::move(eventEmitter), std::move(lock));
}

std::shared_ptr<external::Client> NewMeteredClient(std::shared_ptr<external::Client> client,
                                                   std::shared_ptr<UsageMeter> meter) {
  return std::make_shared<MeteredClient>(std::move(client), std::move(meter));
}

}  // namespace zelk::domain::services
