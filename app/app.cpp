/*
 * Starts the application, initializes it once, tests the settings of the form and passes menu
 * actions to the page. startup stores the shell context and builds the application scope under
 * contextMutex_, then tries to maximise the window three times: at once, 100 ms later on a
 * detached thread, and again at domReady. Most operations read the scope through AppScope, resolve
 * a port or use case from it, call it and log the outcome. InitializeApplication runs a single
 * time; when the session named by SESSION_ID opens, it installs that session while holding
 * sessionMutex_. Readers get the session state as one copied pair through CurrentSession.
 */
#include "app/app.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/app_support.h"
#include "backend/base/log.h"
#include "backend/di/setup.h"
#include "backend/domain/ports/client.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/infrastructure/external/claude.h"
#include "backend/infrastructure/external/speech_server_client.h"
#include "backend/infrastructure/external/voicevox_client.h"
#include "backend/usecase/application_initialization.h"

namespace zelk {

using namespace domain::models;

App::App(std::shared_ptr<di::Scope> baseContainer) : baseContainer_(std::move(baseContainer)) {}

void App::startup(std::shared_ptr<shell::ShellContext> ctx) {
  {
    std::lock_guard lock(contextMutex_);
    ctx_ = ctx;
    // The context and the application scope are set under one lock, so AppScope and ContextOf
    // never see one without the other being set.
    appScope_ = di::SetupAppScope(baseContainer_);
  }
  maximizeWindowWithLogging("startup-immediate");
  // A second attempt 100 ms later; the detached thread captures this, so the App must live at
  // least that long.
  std::thread([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    maximizeWindowWithLogging("startup-delayed");
  }).detach();
}

void App::domReady() { maximizeWindowWithLogging("domReady"); }

void App::maximizeWindowWithLogging(const std::string& label) {
  std::shared_ptr<shell::ShellContext> ctx;
  {
    std::lock_guard lock(contextMutex_);
    // The context is copied under the lock so that MaximiseWindow runs without holding
    // contextMutex_.
    ctx = ctx_;
  }
  // Before startup, or in a run without a window, nothing is done and nothing is logged.
  if (!ctx || !ctx->HasWindow()) return;
  auto maximised = ctx->MaximiseWindow();
  if (!maximised) {
    Log(LogLevel::Error,
        "ウィンドウ最大化でパニック発生 (" + label + "): " + maximised.error().Text());
    return;
  }
  Log(LogLevel::Info, "ウィンドウ最大化実行 (" + label + ")");
}

std::shared_ptr<di::Scope> App::AppScope() {
  std::lock_guard lock(contextMutex_);
  return appScope_;
}

App::SessionPair App::CurrentSession() {
  std::lock_guard lock(sessionMutex_);
  // Both members are copied under sessionMutex_, so the caller gets a pair from one moment even
  // while a session is being installed.
  return SessionPair{sessionData_, sessionScope_};
}

Result<std::shared_ptr<di::Scope>> App::sessionScopeFor(SessionCheck check) {
  SessionPair pair = CurrentSession();
  // ScopeOnly accepts a scope with no session data; SessionAndScope needs both. Either failure
  // answers codes::SessionNone.
  if (check == SessionCheck::SessionAndScope && !pair.sessionData)
    return Fail(codes::SessionNone, "no active session");
  if (!pair.sessionScope) return Fail(codes::SessionNone, "session scope not initialized");
  return pair.sessionScope;
}

// ------------------------------------------------------------ initialization

Status App::InitializeApplication() {
  // Later calls do not run the initialization again; they answer the first run's stored error, or
  // Ok.
  std::call_once(initOnce_, [this] {
    auto result = doInitializeApplication();
    if (!result) initError_ = result.error();
    initDone_ = true;
  });
  if (initError_) return Fail(*initError_);
  return Ok();
}

Status App::doInitializeApplication() {
  // Held until the session named by SESSION_ID is installed, so that calls
  // prompted by its events see it.
  std::lock_guard sessionLock(sessionMutex_);
  // AppScope takes contextMutex_ while sessionMutex_ is held, so the locks are taken in that order
  // here.
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  auto initialization = scope->Resolve<usecase::ApplicationInitialization>();
  if (!initialization) {
    Log(LogLevel::Error, "Failed to get ApplicationInitialization from DI container: " +
                             ErrText(initialization.error()));
    return FailWrap("failed to get ApplicationInitialization from DI container",
                    initialization.error());
  }
  // An unset variable is passed on as an empty session id.
  const char* sessionId = std::getenv("SESSION_ID");
  auto opened = (*initialization)->InitializeApplication(sessionId ? sessionId : "");
  if (!opened) {
    Log(LogLevel::Error, "Application initialization failed: " + ErrText(opened.error()));
    return FailWrap("application initialization failed", opened.error());
  }
  // The use case answers whether a session was opened; only then is it installed, with
  // sessionMutex_ still held as installSession requires.
  if (*opened) {
    installSession(scope, sessionId);
    Log(LogLevel::Info,
        std::string("Session scope initialized from environment variable: ") + sessionId);
  }
  Log(LogLevel::Info, "Application initialized successfully");
  return Ok();
}

// ------------------------------------------------------------ settings

Result<std::string> App::TestModelConnection(const AppSettingsData& settings) {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  auto tester = scope->Resolve<domain::external::ModelConnectionTester>();
  if (!tester) {
    Log(LogLevel::Error,
        "Failed to get ModelConnectionTester from DI container: " + ErrText(tester.error()));
    return Fail(tester.error());
  }
  // Only the claude part of the settings is tried; the tester's answer is logged and returned
  // unchanged.
  auto tested = (*tester)->TestConnection(settings.claude);
  if (!tested) {
    Log(LogLevel::Error, "Model connection test failed: " + ErrText(tested.error()));
    return tested;
  }
  Log(LogLevel::Info, "Model connection test: " + *tested);
  return tested;
}

namespace {

// The settings of a form, not yet saved, for a client that reads them.
class FormSettings final : public domain::repository::AppSettingsRepository {
 public:
  explicit FormSettings(domain::models::AppSettingsData settings) : settings_(std::move(settings)) {}
  // Load always answers the form's settings, never an empty optional, so the client reads the
  // unsaved values.
  Result<std::optional<domain::models::AppSettingsData>> Load() override { return settings_; }
  // Saving always fails, so a test never writes the form's settings.
  Status Save(const domain::models::AppSettingsData&) override { return Fail("not saved from a test"); }

 private:
  domain::models::AppSettingsData settings_;
};

}  // namespace

Result<std::string> App::ModelAddressFromEnvironment() {
  const char* configured = std::getenv("ANTHROPIC_BASE_URL");
  // The variable is only checked for being set and non-empty; the address answered comes from
  // MessagesApiBaseUrl.
  if (configured == nullptr || *configured == '\0') return std::string();
  return infrastructure::external::MessagesApiBaseUrl();
}

Result<std::vector<domain::external::Voice>> App::TestSpeechConnection(
    const AppSettingsData& settings) {
  // The client is built here rather than resolved from the scope, so it talks to the host and port
  // of the form through FormSettings.
  auto client = infrastructure::external::NewVoiceVoxClient(
      std::make_shared<FormSettings>(settings), std::chrono::seconds(10));
  auto voices = client->Speakers();
  if (!voices) {
    Log(LogLevel::Error, "Speech engine test failed: " + ErrText(voices.error()));
    return voices;
  }
  // With no voices, or a first voice without styles, no style id is available to synthesise with,
  // so this fails with the host and port as details.
  if (voices->empty() || voices->front().styles.empty()) {
    return Fail(codes::SpeechNoVoices, "the speech engine offers no voice",
                {{"host", settings.voicevox.host}, {"port", settings.voicevox.port}});
  }
  // One short sentence, as a line of a video would be voiced.
  const int style = static_cast<int>(voices->front().styles.front().id);
  // The language "en" gets the English sentence; every other language gets the Japanese one.
  auto query = client->AudioQuery(settings.language == "en" ? "Hello." : "こんにちは。", style);
  if (query) {
    // The synthesised audio is discarded; only a failure of the query or of the synthesis is
    // answered, and neither is logged here.
    if (auto wav = client->Synthesis(*query, style); !wav) return std::unexpected(wav.error());
  } else {
    return std::unexpected(query.error());
  }
  Log(LogLevel::Info, "Speech engine test: " + std::to_string(voices->size()) + " voices");
  return voices;
}

Result<std::vector<std::string>> App::TestSpeechServer(const AppSettingsData& settings) {
  // Fails with SpeechNotConfigured when the settings hold no speech server.
  if (!settings.speechServer) return Fail(codes::SpeechNotConfigured, "no speech server is set");
  auto client = infrastructure::external::NewSpeechServerClientFor(*settings.speechServer);
  auto voices = client->Voices();
  if (!voices) {
    Log(LogLevel::Error, "Speech server test failed: " + ErrText(voices.error()));
    return voices;
  }
  // One short sentence in a voice the server lists, else the usual default.
  const std::string voice(voices->empty() ? domain::external::kDefaultServerVoice : voices->front());
  // Here "ja" gets the Japanese sentence and every other language the English one.
  if (auto wav = client->Speech(settings.language == "ja" ? "こんにちは。" : "Hello.", voice, 1.0); !wav) {
    Log(LogLevel::Error, "Speech server test failed: " + ErrText(wav.error()));
    return std::unexpected(wav.error());
  }
  Log(LogLevel::Info, "Speech server test: " + std::to_string(voices->size()) + " voices");
  // The list is answered even when empty; the sentence was then voiced with the default voice.
  return voices;
}

Result<std::vector<std::string>> App::ListModels(const AppSettingsData& settings) {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  // A failure to resolve the tester returns at once with that error.
  auto tester = ZELK_TRY(scope->Resolve<domain::external::ModelConnectionTester>());
  auto models = tester->ListModels(settings.claude);
  // A failure is logged and answered unchanged.
  if (!models) Log(LogLevel::Error, "Failed to list the models: " + ErrText(models.error()));
  return models;
}

// ------------------------------------------------------------ menu

Status App::HandleApplicationSettings() {
  // Requires a shell context; the emitted event asks the page to open the application settings
  // tab.
  if (!ContextOf(contextMutex_, ctx_)) return Fail("context not available");
  auto emitter = ZELK_TRY_WRAP(AppScope()->Resolve<domain::system::IEventEmitter>(),
                               "failed to get EventEmitter from DI container");
  ZELK_TRY_WRAP(emitter->EmitOpenApplicationSettingTab(),
                "failed to emit application settings tab event");
  Log(LogLevel::Info, "Emitted application settings tab event");
  return Ok();
}

Status App::HandleProjectSettings() {
  if (!ContextOf(contextMutex_, ctx_)) return Fail("context not available");
  auto emitter = ZELK_TRY_WRAP(AppScope()->Resolve<domain::system::IEventEmitter>(),
                               "failed to get EventEmitter from DI container");
  ZELK_TRY_WRAP(emitter->EmitOpenProjectSettingTab(), "failed to emit project settings tab event");
  Log(LogLevel::Info, "Emitted project settings tab event");
  return Ok();
}

// Needs only the application scope, not a shell context; the page carries out the command.
Status App::HandleMenuCommand(const std::string& command) {
  auto scope = AppScope();
  if (!scope) return Fail("context not available");
  auto emitter = ZELK_TRY_WRAP(scope->Resolve<domain::system::IEventEmitter>(),
                               "failed to get EventEmitter from DI container");
  ZELK_TRY_WRAP(emitter->EmitMenuCommand(command), "failed to emit menu command event");
  return Ok();
}

Status App::SetWindowMenus(const std::string& menusJson) {
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (!ctx) return Fail("context not available");
  // The shell context applies the menus.
  return ctx->SetPageMenus(menusJson);
}

Status App::SetDialogTexts(const std::string& textsJson) {
  // The JSON is parsed before the lock is taken; a parse failure keeps the previous texts.
  auto texts = ZELK_TRY(ParseDialogTexts(textsJson));
  std::lock_guard lock(contextMutex_);
  dialogTexts_ = std::move(texts);
  return Ok();
}

DialogTexts App::dialogTexts() {
  std::lock_guard lock(contextMutex_);
  // Answers a copy taken under the lock.
  return dialogTexts_;
}

std::string App::Greet(const std::string& name) { return "Hello " + name + ", It's show time!"; }

}  // namespace zelk
