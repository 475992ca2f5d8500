/*
 * Builds the three layers of service scopes the program resolves from. The root holds the system
 * services and the caller's event sink. The application child holds the event emitter, the model
 * and voice clients, the settings store and the use cases that span projects. A child named
 * "project" is made per session and holds its lock, folder, repositories, history, render services
 * and use cases. Nothing is constructed here: each factory runs on the first Resolve of its type,
 * so a registration may refer to types registered later in the same function. Because a factory
 * resolves from the scope that holds it, application services are single instances across sessions
 * and can never depend on session registrations, while each SetupSessionScope call yields its own
 * session instances.
 */
#include "backend/di/setup.h"

#include "backend/domain/services/session_dir_provider.h"
#include "backend/domain/services/session_document_lock.h"
#include "backend/domain/services/text2speech_service.h"
#include "backend/domain/services/timeline_chat.h"
#include "backend/domain/services/timeline_completion_service.h"
#include "backend/domain/services/timeline_history.h"
#include "backend/domain/services/usage_meter.h"
#include "backend/infrastructure/external/builtin_voice.h"
#include "backend/infrastructure/external/claude.h"
#include "backend/infrastructure/external/speech_server_client.h"
#include "backend/infrastructure/external/voicevox_client.h"
#include "backend/infrastructure/media/libav_video_decoding.h"
#include "backend/infrastructure/repository/app_settings_repository.h"
#include "backend/infrastructure/repository/debug_log_repository.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/infrastructure/system/system_services.h"
#include "backend/render/audio_maker.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/frame_maker.h"
#include "backend/render/resource_manager.h"
#include "backend/render/video_maker.h"
#include "backend/usecase/ai_timeline_use_cases.h"
#include "backend/usecase/app_settings_use_cases.h"
#include "backend/usecase/application_initialization.h"
#include "backend/usecase/timeline_export.h"
#include "backend/usecase/document_update.h"
#include "backend/usecase/frame_preview.h"
#include "backend/usecase/playback_preparation.h"
#include "backend/usecase/rendering_estimate.h"
#include "backend/usecase/project_creation.h"
#include "backend/usecase/project_get.h"
#include "backend/usecase/project_library.h"
#include "backend/usecase/project_setting_get.h"
#include "backend/usecase/resource_addition.h"
#include "backend/usecase/resources_get.h"
#include "backend/usecase/thumbnails.h"
#include "backend/usecase/timeline_checking.h"
#include "backend/usecase/timeline_get.h"
#include "backend/usecase/timeline_history_use_cases.h"
#include "backend/usecase/video_rendering.h"
#include "backend/usecase/voices.h"
#include "backend/usecase/workspace_layout.h"

namespace zelk::di {

using namespace zelk::domain;
namespace infra_repo = zelk::infrastructure::repository;
namespace infra_sys = zelk::infrastructure::system;

namespace {

// The use case that stores one document of the session as received.
template <class Update>
void RegisterDocumentUpdate(Scope& session, const char* name) {
  // The helper registers under the Update type itself, so each kind of update is its own cached
  // entry. Its factory resolves the repository named by Update::Repository, the application's
  // event emitter and the session's one SessionDocumentLock, so every update shares that lock with
  // the other session use cases that resolve it.
  session.Register<Update>(name, [](Scope& scope) -> Result<std::shared_ptr<Update>> {
    auto repo = ZELK_TRY(scope.Resolve<typename Update::Repository>());
    auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
    auto lock = ZELK_TRY(scope.Resolve<services::SessionDocumentLock>());
    return usecase::NewDocumentUpdate<Update>(repo, emitter, lock);
  });
}

}  // namespace

// The root scope holds the services that need no other registration, and each factory ignores the
// scope it is given. Because the container caches the first result, each is built once for the
// whole program and shared by the application scope and every session scope below it.
std::shared_ptr<Scope> SetupBaseContainer(std::shared_ptr<system::IEventSink> eventSink) {
  auto base = Scope::NewRoot();
  base->Register<system::ITimer>("ITimer", [](Scope&) -> Result<std::shared_ptr<system::ITimer>> {
    return infra_sys::NewTimer();
  });
  base->Register<system::IUuidGenerator>(
      "IUuidGenerator", [](Scope&) -> Result<std::shared_ptr<system::IUuidGenerator>> {
        return infra_sys::NewUuidGenerator();
      });
  base->Register<system::IMachineID>("IMachineID",
                                     [](Scope&) -> Result<std::shared_ptr<system::IMachineID>> {
                                       return infra_sys::NewMachineID();
                                     });
  base->Register<system::IRandomGenerator>(
      "IRandomGenerator", [](Scope&) -> Result<std::shared_ptr<system::IRandomGenerator>> {
        return infra_sys::NewRandomGenerator();
      });
  // The caller's sink is kept as given. The instance factory returns the same pointer on every
  // request, so the emitter built in the application scope wraps exactly this sink.
  base->RegisterInstance<system::IEventSink>("IEventSink", std::move(eventSink));
  return base;
}

// The application scope is a child of the base one, so its factories reach the timer, identifier
// generator, machine ID and random source there. A service registered here is made once and then
// shared by every session scope made from this scope.
std::shared_ptr<Scope> SetupAppScope(const std::shared_ptr<Scope>& baseContainer) {
  auto app = baseContainer->NewChild("app");
  // This is the program's one event emitter. Session scopes register none, so each session use
  // case that resolves IEventEmitter receives this instance, which wraps the sink from the base
  // scope.
  app->Register<system::IEventEmitter>(
      "IEventEmitter", [](Scope& scope) -> Result<std::shared_ptr<system::IEventEmitter>> {
        auto sink = ZELK_TRY(scope.Resolve<system::IEventSink>());
        return infra_sys::NewEventEmitter(sink);
      });
  // The model client reads its settings through the settings store of this same scope. Sessions
  // wrap it with their own usage meter in the Chat registration rather than registering another
  // client.
  app->Register<external::Client>(
      "Client", [](Scope& scope) -> Result<std::shared_ptr<external::Client>> {
        auto settings = ZELK_TRY(scope.Resolve<repository::AppSettingsRepository>());
        return infrastructure::external::NewModelClient(settings);
      });
  app->Register<external::ModelConnectionTester>(
      "ModelConnectionTester",
      [](Scope&) -> Result<std::shared_ptr<external::ModelConnectionTester>> {
        return infrastructure::external::NewModelConnectionTester();
      });
  app->Register<external::VoiceVoxClient>(
      "VoiceVoxClient", [](Scope& scope) -> Result<std::shared_ptr<external::VoiceVoxClient>> {
        auto settings = ZELK_TRY(scope.Resolve<repository::AppSettingsRepository>());
        return infrastructure::external::NewVoiceVoxClient(settings);
      });
  app->Register<external::SpeechServerClient>(
      "SpeechServerClient", [](Scope& scope) -> Result<std::shared_ptr<external::SpeechServerClient>> {
        auto settings = ZELK_TRY(scope.Resolve<repository::AppSettingsRepository>());
        return infrastructure::external::NewSpeechServerClient(settings);
      });
  app->Register<external::BuiltinVoice>(
      "BuiltinVoice", [](Scope&) -> Result<std::shared_ptr<external::BuiltinVoice>> {
        return infrastructure::external::NewBuiltinVoice();
      });
  // AppSettingsRepository refers to UserDataDirectoryProvider, which is registered a few lines
  // further down. That works because no factory runs until the first Resolve, by which time the
  // scope's registrations are in place.
  app->Register<repository::AppSettingsRepository>(
      "AppSettingsRepository",
      [](Scope& scope) -> Result<std::shared_ptr<repository::AppSettingsRepository>> {
        // The settings store is built from this scope's data folder provider and from the base
        // scope's machine ID and random generator.
        auto userData = ZELK_TRY(scope.Resolve<services::UserDataDirectoryProvider>());
        auto machine = ZELK_TRY(scope.Resolve<system::IMachineID>());
        auto random = ZELK_TRY(scope.Resolve<system::IRandomGenerator>());
        return infra_repo::NewAppSettingsRepository(userData, machine, random);
      });
  app->Register<repository::DebugLogRepository>(
      "DebugLogRepository", [](Scope&) -> Result<std::shared_ptr<repository::DebugLogRepository>> {
        return infra_repo::NewDebugLogRepository();
      });
  app->Register<services::UserDataDirectoryProvider>(
      "UserDataDirectoryProvider",
      [](Scope&) -> Result<std::shared_ptr<services::UserDataDirectoryProvider>> {
        return services::NewUserDataDirectoryProvider();
      });
  // The factory of session documents needs only the data folder provider. The initialization,
  // creation and library use cases below use it to reach projects without a session scope of their
  // own.
  app->Register<repository::SessionDocumentsRepositoriesFactory>(
      "SessionDocumentsRepositoriesFactory",
      [](Scope& scope) -> Result<std::shared_ptr<repository::SessionDocumentsRepositoriesFactory>> {
        auto userData = ZELK_TRY(scope.Resolve<services::UserDataDirectoryProvider>());
        return infra_repo::NewSessionDocumentsRepositoriesFactory(userData);
      });
  // Startup receives the data folder, emitter, settings and documents factory. The emitter and
  // settings are the same instances every other application service receives.
  app->Register<usecase::ApplicationInitialization>(
      "ApplicationInitialization",
      [](Scope& scope) -> Result<std::shared_ptr<usecase::ApplicationInitialization>> {
        auto userData = ZELK_TRY(scope.Resolve<services::UserDataDirectoryProvider>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto settings = ZELK_TRY(scope.Resolve<repository::AppSettingsRepository>());
        auto documents = ZELK_TRY(scope.Resolve<repository::SessionDocumentsRepositoriesFactory>());
        return usecase::NewApplicationInitialization(userData, emitter, settings, documents);
      });
  // Project creation takes the clock and the identifier generator from the base scope, which it
  // reaches through this scope's parent link.
  app->Register<usecase::ProjectCreation>(
      "ProjectCreation", [](Scope& scope) -> Result<std::shared_ptr<usecase::ProjectCreation>> {
        auto documents = ZELK_TRY(scope.Resolve<repository::SessionDocumentsRepositoriesFactory>());
        auto timer = ZELK_TRY(scope.Resolve<system::ITimer>());
        auto uuid = ZELK_TRY(scope.Resolve<system::IUuidGenerator>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        return usecase::NewProjectCreation(documents, timer, uuid, emitter);
      });
  app->Register<usecase::ProjectLibrary>(
      "ProjectLibrary", [](Scope& scope) -> Result<std::shared_ptr<usecase::ProjectLibrary>> {
        auto userData = ZELK_TRY(scope.Resolve<services::UserDataDirectoryProvider>());
        auto timer = ZELK_TRY(scope.Resolve<system::ITimer>());
        auto uuid = ZELK_TRY(scope.Resolve<system::IUuidGenerator>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto documents = ZELK_TRY(scope.Resolve<repository::SessionDocumentsRepositoriesFactory>());
        return usecase::NewProjectLibrary(userData, timer, uuid, emitter, documents);
      });
  app->Register<usecase::AppSettingsGet>(
      "AppSettingsGet", [](Scope& scope) -> Result<std::shared_ptr<usecase::AppSettingsGet>> {
        auto settings = ZELK_TRY(scope.Resolve<repository::AppSettingsRepository>());
        return usecase::NewAppSettingsGet(settings);
      });
  app->Register<usecase::AppSettingsUpdate>(
      "AppSettingsUpdate", [](Scope& scope) -> Result<std::shared_ptr<usecase::AppSettingsUpdate>> {
        auto settings = ZELK_TRY(scope.Resolve<repository::AppSettingsRepository>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        return usecase::NewAppSettingsUpdate(settings, emitter);
      });
  // The voice catalog draws on the same three voice sources as each session's Text2SpeechService,
  // since both resolve the application-scope instances.
  app->Register<usecase::VoiceCatalog>(
      "VoiceCatalog", [](Scope& scope) -> Result<std::shared_ptr<usecase::VoiceCatalog>> {
        auto voicevox = ZELK_TRY(scope.Resolve<external::VoiceVoxClient>());
        auto server = ZELK_TRY(scope.Resolve<external::SpeechServerClient>());
        auto builtin = ZELK_TRY(scope.Resolve<external::BuiltinVoice>());
        return usecase::NewVoiceCatalog(voicevox, server, builtin);
      });
  return app;
}

// Each call builds a new child of the application scope, so two open sessions get separate locks,
// folder providers, repositories, histories and render services. They still share the
// application's emitter, clients and settings store. Nothing is created until a use case is first
// resolved.
std::shared_ptr<Scope> SetupSessionScope(const std::shared_ptr<Scope>& appScope,
                                         const models::SessionData& session) {
  auto scope_ = appScope->NewChild("project");
  // The session is copied into a shared object owned by the scope, so the caller's argument need
  // not outlive the scope. Every service that resolves SessionData gets this one copy.
  auto sessionData = std::make_shared<models::SessionData>(session);
  Scope& s = *scope_;
  s.RegisterInstance<models::SessionData>("SessionData", sessionData);
  // There is one lock per session scope. The document updates, the usage meter, the speech and
  // completion services and several use cases below all resolve this same instance.
  s.Register<services::SessionDocumentLock>(
      "SessionDocumentLock", [](Scope&) -> Result<std::shared_ptr<services::SessionDocumentLock>> {
        return services::NewSessionDocumentLock();
      });
  // The session folder comes from combining the application's data folder provider with this
  // session's data. The repositories below are built on it.
  s.Register<services::SessionDirProvider>(
      "SessionDirProvider",
      [](Scope& scope) -> Result<std::shared_ptr<services::SessionDirProvider>> {
        auto userData = ZELK_TRY(scope.Resolve<services::UserDataDirectoryProvider>());
        auto data = ZELK_TRY(scope.Resolve<models::SessionData>());
        return services::NewSessionDirProvider(userData, data);
      });
  // Each document repository is built on the same folder provider, so they all work within one
  // session folder.
  s.Register<repository::ProjectRepository>(
      "ProjectRepository",
      [](Scope& scope) -> Result<std::shared_ptr<repository::ProjectRepository>> {
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        return infra_repo::NewProjectRepository(provider);
      });
  s.Register<repository::ResourcesRepository>(
      "ResourcesRepository",
      [](Scope& scope) -> Result<std::shared_ptr<repository::ResourcesRepository>> {
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        return infra_repo::NewResourcesRepository(provider);
      });
  s.Register<repository::ProjectSettingsRepository>(
      "ProjectSettingsRepository",
      [](Scope& scope) -> Result<std::shared_ptr<repository::ProjectSettingsRepository>> {
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        return infra_repo::NewProjectSettingsRepository(provider);
      });
  // The history's own storage is a separate repository on the same folder.
  s.Register<repository::TimelineHistoryRepository>(
      "TimelineHistoryRepository",
      [](Scope& scope) -> Result<std::shared_ptr<repository::TimelineHistoryRepository>> {
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        return infra_repo::NewTimelineHistoryRepository(provider);
      });
  // The history reads the plain history repository and the resources repository, not the recording
  // TimelineRepository below. Building the history therefore never leads back to the wrapper that
  // depends on it.
  s.Register<services::TimelineHistory>(
      "TimelineHistory", [](Scope& scope) -> Result<std::shared_ptr<services::TimelineHistory>> {
        auto repository = ZELK_TRY(scope.Resolve<repository::TimelineHistoryRepository>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto resources = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
        return services::NewTimelineHistory(repository, emitter, resources);
      });
  // Every user of the session's timeline saves through the history.
  s.Register<repository::TimelineRepository>(
      "TimelineRepository",
      [](Scope& scope) -> Result<std::shared_ptr<repository::TimelineRepository>> {
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        auto history = ZELK_TRY(scope.Resolve<services::TimelineHistory>());
        // The plain file repository is wrapped by the history's recorder. Since the wrapper is the
        // only TimelineRepository registered in the session scope, chat, completion, updates,
        // previews and the other users all receive the same wrapped instance.
        return services::NewRecordingTimelineRepository(infra_repo::NewTimelineRepository(provider),
                                                        history);
      });
  // The folder and the documents together, for the use cases that read several.
  s.Register<repository::SessionDocumentsRepositories>(
      "SessionDocumentsRepositories",
      [](Scope& scope) -> Result<std::shared_ptr<repository::SessionDocumentsRepositories>> {
        // Each field is the instance the scope already caches. The timeline field is therefore the
        // recording repository, and the bundle shares its objects with the use cases that resolve
        // the repositories one by one.
        auto folder = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        auto project = ZELK_TRY(scope.Resolve<repository::ProjectRepository>());
        auto resources = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
        auto settings = ZELK_TRY(scope.Resolve<repository::ProjectSettingsRepository>());
        auto timeline = ZELK_TRY(scope.Resolve<repository::TimelineRepository>());
        return std::make_shared<repository::SessionDocumentsRepositories>(
            repository::SessionDocumentsRepositories{.folder = folder,
                                                     .project = project,
                                                     .resources = resources,
                                                     .settings = settings,
                                                     .timeline = timeline});
      });

  // The usage meter is built on the project repository and takes the session lock.
  s.Register<services::UsageMeter>(
      "UsageMeter", [](Scope& scope) -> Result<std::shared_ptr<services::UsageMeter>> {
        auto project = ZELK_TRY(scope.Resolve<repository::ProjectRepository>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto lock = ZELK_TRY(scope.Resolve<services::SessionDocumentLock>());
        return services::NewUsageMeter(project, emitter, lock);
      });
  s.Register<services::Chat>("Chat", [](Scope& scope) -> Result<std::shared_ptr<services::Chat>> {
    // The model client comes from the application scope and is shared by every session. The
    // metered wrapper made from it is built once per Chat, and Chat is cached, so each session
    // keeps one counted client over the shared one.
    auto model = ZELK_TRY(scope.Resolve<external::Client>());
    auto meter = ZELK_TRY(scope.Resolve<services::UsageMeter>());
    // The session's requests count their tokens.
    const auto client = services::NewMeteredClient(model, meter);
    auto timeline = ZELK_TRY(scope.Resolve<repository::TimelineRepository>());
    auto resources = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
    auto settings = ZELK_TRY(scope.Resolve<repository::ProjectSettingsRepository>());
    auto debugLog = ZELK_TRY(scope.Resolve<repository::DebugLogRepository>());
    auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
    auto voicevox = ZELK_TRY(scope.Resolve<external::VoiceVoxClient>());
    return services::NewTimelineChat(client, timeline, resources, settings, debugLog, emitter,
                                     voicevox);
  });
  // Speech synthesis takes all three voice sources, the session's lock and folder, and the
  // identifier generator from the base scope.
  s.Register<services::Text2SpeechService>(
      "Text2SpeechService",
      [](Scope& scope) -> Result<std::shared_ptr<services::Text2SpeechService>> {
        auto voicevox = ZELK_TRY(scope.Resolve<external::VoiceVoxClient>());
        auto resources = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
        auto settings = ZELK_TRY(scope.Resolve<repository::ProjectSettingsRepository>());
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto uuid = ZELK_TRY(scope.Resolve<system::IUuidGenerator>());
        auto lock = ZELK_TRY(scope.Resolve<services::SessionDocumentLock>());
        auto server = ZELK_TRY(scope.Resolve<external::SpeechServerClient>());
        auto builtin = ZELK_TRY(scope.Resolve<external::BuiltinVoice>());
        return services::NewText2SpeechService(voicevox, resources, settings, provider, emitter,
                                               uuid, lock, server, builtin);
      });
  // Completion depends on speech and chat, and those two depend on the session's repositories too.
  // All three therefore resolve the same cached repository instances.
  s.Register<services::TimelineCompletionService>(
      "TimelineCompletionService",
      [](Scope& scope) -> Result<std::shared_ptr<services::TimelineCompletionService>> {
        auto timeline = ZELK_TRY(scope.Resolve<repository::TimelineRepository>());
        auto speech = ZELK_TRY(scope.Resolve<services::Text2SpeechService>());
        auto chat = ZELK_TRY(scope.Resolve<services::Chat>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto lock = ZELK_TRY(scope.Resolve<services::SessionDocumentLock>());
        return services::NewTimelineCompletionService(timeline, speech, chat, emitter, lock);
      });
  // There is one resource manager per session. The frame calculator, frame maker, previews,
  // thumbnails and resource addition below all resolve this instance.
  s.Register<render::IResourceManager>(
      "IResourceManager", [](Scope& scope) -> Result<std::shared_ptr<render::IResourceManager>> {
        // The manager is built from the session folder and a video decoder made once for the
        // session.
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        // The open project's: it also makes a clip's preview copy that is
        // missing (one abandoned when the program last closed).
        return render::NewResourceManager(provider, infrastructure::media::NewVideoDecoding(), {},
                                          render::PreviewCopies::AlsoWhenMissing);
      });
  // The calculator and the frame maker both wrap the session's one resource manager.
  s.Register<render::IFrameCalculator>(
      "IFrameCalculator", [](Scope& scope) -> Result<std::shared_ptr<render::IFrameCalculator>> {
        auto resources = ZELK_TRY(scope.Resolve<render::IResourceManager>());
        return render::NewFrameCalculator(resources);
      });
  s.Register<render::FrameMaker>(
      "FrameMaker", [](Scope& scope) -> Result<std::shared_ptr<render::FrameMaker>> {
        auto resources = ZELK_TRY(scope.Resolve<render::IResourceManager>());
        return render::NewFrameMaker(resources);
      });
  // The audio maker needs the session folder and the application settings store. The renderings
  // and the timeline checking share it.
  s.Register<render::AudioMaker>(
      "AudioMaker", [](Scope& scope) -> Result<std::shared_ptr<render::AudioMaker>> {
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        auto settings = ZELK_TRY(scope.Resolve<repository::AppSettingsRepository>());
        return render::NewAudioMaker(provider, settings);
      });
  s.Register<render::VideoMaker>(
      "VideoMaker", [](Scope& scope) -> Result<std::shared_ptr<render::VideoMaker>> {
        auto settings = ZELK_TRY(scope.Resolve<repository::AppSettingsRepository>());
        return render::NewVideoMaker(settings);
      });
  // A rendering with the session's services; the playback copy has one of
  // its own, so that it never waits for (or blocks) the user's rendering.
  const auto newRendering = [](Scope& scope) -> Result<std::shared_ptr<usecase::VideoRendering>> {
    auto calculator = ZELK_TRY(scope.Resolve<render::IFrameCalculator>());
    auto resources = ZELK_TRY(scope.Resolve<render::IResourceManager>());
    auto frames = ZELK_TRY(scope.Resolve<render::FrameMaker>());
    auto video = ZELK_TRY(scope.Resolve<render::VideoMaker>());
    auto audio = ZELK_TRY(scope.Resolve<render::AudioMaker>());
    auto documents = ZELK_TRY(scope.Resolve<repository::SessionDocumentsRepositories>());
    auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
    return usecase::NewVideoRendering(calculator, resources, frames, video, audio, *documents,
                                      emitter);
  };
  // Registering the lambda gives the session one cached VideoRendering, which is the one every
  // Resolve of VideoRendering returns.
  s.Register<usecase::VideoRendering>("VideoRendering", newRendering);
  s.Register<usecase::PlaybackPreparation>(
      "PlaybackPreparation",
      [newRendering](Scope& scope) -> Result<std::shared_ptr<usecase::PlaybackPreparation>> {
        auto documents = ZELK_TRY(scope.Resolve<repository::SessionDocumentsRepositories>());
        // Calling newRendering directly bypasses the container's cache. So `own` is a second
        // rendering, built from the same cached calculator, resources, makers, documents and
        // emitter but distinct from the registered VideoRendering.
        auto own = ZELK_TRY(newRendering(scope));
        return usecase::NewPlaybackPreparation(*documents, own);
      });
  // The estimate uses the calculator, the frame maker and the video maker, but no audio maker.
  s.Register<usecase::RenderingEstimate>(
      "RenderingEstimate", [](Scope& scope) -> Result<std::shared_ptr<usecase::RenderingEstimate>> {
        auto calculator = ZELK_TRY(scope.Resolve<render::IFrameCalculator>());
        auto frames = ZELK_TRY(scope.Resolve<render::FrameMaker>());
        auto video = ZELK_TRY(scope.Resolve<render::VideoMaker>());
        auto documents = ZELK_TRY(scope.Resolve<repository::SessionDocumentsRepositories>());
        return usecase::NewRenderingEstimate(calculator, frames, video, *documents);
      });
  // The lambda only gathers the nine services the three AI use cases share. Each call resolves
  // them again from the cache, so every AI use case receives the same instances.
  const auto aiDependencies = [](Scope& scope) -> Result<usecase::AITimelineDependencies> {
    auto chat = ZELK_TRY(scope.Resolve<services::Chat>());
    auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
    auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
    auto resources = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
    auto settings = ZELK_TRY(scope.Resolve<repository::ProjectSettingsRepository>());
    auto timeline = ZELK_TRY(scope.Resolve<repository::TimelineRepository>());
    auto completion = ZELK_TRY(scope.Resolve<services::TimelineCompletionService>());
    auto lock = ZELK_TRY(scope.Resolve<services::SessionDocumentLock>());
    auto history = ZELK_TRY(scope.Resolve<services::TimelineHistory>());
    // The aggregate is filled by position, so this order must follow the order of the fields in
    // AITimelineDependencies.
    return usecase::AITimelineDependencies{chat,     provider,   emitter, resources, settings,
                                           timeline, completion, lock,    history};
  };
  s.Register<usecase::AITimelineGeneration>(
      "AITimelineGeneration",
      [aiDependencies](Scope& scope) -> Result<std::shared_ptr<usecase::AITimelineGeneration>> {
        auto dependencies = ZELK_TRY(aiDependencies(scope));
        return usecase::NewAITimelineGeneration(dependencies);
      });
  s.Register<usecase::AITimelineEditing>(
      "AITimelineEditing",
      [aiDependencies](Scope& scope) -> Result<std::shared_ptr<usecase::AITimelineEditing>> {
        auto dependencies = ZELK_TRY(aiDependencies(scope));
        return usecase::NewAITimelineEditing(dependencies);
      });
  // Repair also needs the timeline checking and the frame preview, both registered further down.
  // Lazy resolution makes that order irrelevant.
  s.Register<usecase::AITimelineRepair>(
      "AITimelineRepair",
      [aiDependencies](Scope& scope) -> Result<std::shared_ptr<usecase::AITimelineRepair>> {
        auto dependencies = ZELK_TRY(aiDependencies(scope));
        auto checking = ZELK_TRY(scope.Resolve<usecase::TimelineChecking>());
        auto frames = ZELK_TRY(scope.Resolve<usecase::FramePreview>());
        return usecase::NewAITimelineRepair(dependencies, checking, frames);
      });
  // Adding a resource uses the session's resource manager and the Thumbnails use case, which
  // itself resolves that same manager.
  s.Register<usecase::ResourceAddition>(
      "ResourceAddition", [](Scope& scope) -> Result<std::shared_ptr<usecase::ResourceAddition>> {
        auto data = ZELK_TRY(scope.Resolve<models::SessionData>());
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        auto uuid = ZELK_TRY(scope.Resolve<system::IUuidGenerator>());
        auto timer = ZELK_TRY(scope.Resolve<system::ITimer>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto repo = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
        auto lock = ZELK_TRY(scope.Resolve<services::SessionDocumentLock>());
        auto media = ZELK_TRY(scope.Resolve<render::IResourceManager>());
        auto thumbnails = ZELK_TRY(scope.Resolve<usecase::Thumbnails>());
        return usecase::NewResourceAddition(data, provider, uuid, timer, emitter, repo, lock, media,
                                            thumbnails);
      });
  // Deletion gets both the recording timeline repository and the history, besides the resources
  // repository and the session lock.
  s.Register<usecase::ResourceDeletion>(
      "ResourceDeletion", [](Scope& scope) -> Result<std::shared_ptr<usecase::ResourceDeletion>> {
        auto data = ZELK_TRY(scope.Resolve<models::SessionData>());
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto repo = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
        auto lock = ZELK_TRY(scope.Resolve<services::SessionDocumentLock>());
        auto timeline = ZELK_TRY(scope.Resolve<repository::TimelineRepository>());
        auto history = ZELK_TRY(scope.Resolve<services::TimelineHistory>());
        return usecase::NewResourceDeletion(data, provider, emitter, repo, lock, timeline, history);
      });
  s.Register<usecase::ImageAnimationCreation>(
      "ImageAnimationCreation",
      [](Scope& scope) -> Result<std::shared_ptr<usecase::ImageAnimationCreation>> {
        auto data = ZELK_TRY(scope.Resolve<models::SessionData>());
        auto uuid = ZELK_TRY(scope.Resolve<system::IUuidGenerator>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto repo = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
        auto lock = ZELK_TRY(scope.Resolve<services::SessionDocumentLock>());
        return usecase::NewImageAnimationCreation(data, uuid, emitter, repo, lock);
      });
  // The frame preview reads the three documents through their repositories and draws with the
  // session's calculator, manager and frame maker.
  s.Register<usecase::FramePreview>(
      "FramePreview", [](Scope& scope) -> Result<std::shared_ptr<usecase::FramePreview>> {
        auto calculator = ZELK_TRY(scope.Resolve<render::IFrameCalculator>());
        auto resources = ZELK_TRY(scope.Resolve<render::IResourceManager>());
        auto frames = ZELK_TRY(scope.Resolve<render::FrameMaker>());
        auto resourcesRepo = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
        auto timelineRepo = ZELK_TRY(scope.Resolve<repository::TimelineRepository>());
        auto settingsRepo = ZELK_TRY(scope.Resolve<repository::ProjectSettingsRepository>());
        return usecase::NewFramePreview(calculator, resources, frames, resourcesRepo, timelineRepo,
                                        settingsRepo);
      });
  // Export reads the documents through the shared bundle and needs only the frame calculator
  // besides it.
  s.Register<usecase::TimelineExport>(
      "TimelineExport", [](Scope& scope) -> Result<std::shared_ptr<usecase::TimelineExport>> {
        auto calculator = ZELK_TRY(scope.Resolve<render::IFrameCalculator>());
        auto documents = ZELK_TRY(scope.Resolve<repository::SessionDocumentsRepositories>());
        return usecase::NewTimelineExport(calculator, *documents);
      });
  // The session's checking gets the emitter, lock and history on top of what the command-line
  // check passes, and its timeline repository is the recording one.
  s.Register<usecase::TimelineChecking>(
      "TimelineChecking", [](Scope& scope) -> Result<std::shared_ptr<usecase::TimelineChecking>> {
        auto calculator = ZELK_TRY(scope.Resolve<render::IFrameCalculator>());
        auto frames = ZELK_TRY(scope.Resolve<render::FrameMaker>());
        auto audio = ZELK_TRY(scope.Resolve<render::AudioMaker>());
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        auto resourcesRepo = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
        auto timelineRepo = ZELK_TRY(scope.Resolve<repository::TimelineRepository>());
        auto settingsRepo = ZELK_TRY(scope.Resolve<repository::ProjectSettingsRepository>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto lock = ZELK_TRY(scope.Resolve<services::SessionDocumentLock>());
        auto history = ZELK_TRY(scope.Resolve<services::TimelineHistory>());
        return usecase::NewTimelineChecking({calculator, frames, audio, provider, resourcesRepo,
                                             timelineRepo, settingsRepo, emitter, lock, history});
      });
  // Plain document use cases.
  RegisterDocumentUpdate<usecase::ProjectUpdate>(s, "ProjectUpdate");
  RegisterDocumentUpdate<usecase::ProjectSettingUpdate>(s, "ProjectSettingUpdate");
  RegisterDocumentUpdate<usecase::ResourcesUpdate>(s, "ResourcesUpdate");
  RegisterDocumentUpdate<usecase::TimelineUpdate>(s, "TimelineUpdate");
  // The read use cases each need only one repository, and they resolve the same instances the
  // writers use.
  s.Register<usecase::ProjectGet>(
      "ProjectGet", [](Scope& scope) -> Result<std::shared_ptr<usecase::ProjectGet>> {
        auto repo = ZELK_TRY(scope.Resolve<repository::ProjectRepository>());
        return usecase::NewProjectGet(repo);
      });
  s.Register<usecase::ResourcesGet>(
      "ResourcesGet", [](Scope& scope) -> Result<std::shared_ptr<usecase::ResourcesGet>> {
        auto repo = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
        return usecase::NewResourcesGet(repo);
      });
  s.Register<usecase::ProjectSettingGet>(
      "ProjectSettingGet", [](Scope& scope) -> Result<std::shared_ptr<usecase::ProjectSettingGet>> {
        auto repo = ZELK_TRY(scope.Resolve<repository::ProjectSettingsRepository>());
        return usecase::NewProjectSettingGet(repo);
      });
  // TimelineGet reads through the recording wrapper, the only TimelineRepository in this scope.
  s.Register<usecase::TimelineGet>(
      "TimelineGet", [](Scope& scope) -> Result<std::shared_ptr<usecase::TimelineGet>> {
        auto repo = ZELK_TRY(scope.Resolve<repository::TimelineRepository>());
        return usecase::NewTimelineGet(repo);
      });
  // Thumbnails draws with the session's calculator, manager and frame maker, and also receives the
  // folder provider.
  s.Register<usecase::Thumbnails>(
      "Thumbnails", [](Scope& scope) -> Result<std::shared_ptr<usecase::Thumbnails>> {
        auto calculator = ZELK_TRY(scope.Resolve<render::IFrameCalculator>());
        auto pictures = ZELK_TRY(scope.Resolve<render::IResourceManager>());
        auto frames = ZELK_TRY(scope.Resolve<render::FrameMaker>());
        auto resourcesRepo = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
        auto timelineRepo = ZELK_TRY(scope.Resolve<repository::TimelineRepository>());
        auto settingsRepo = ZELK_TRY(scope.Resolve<repository::ProjectSettingsRepository>());
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        return usecase::NewThumbnails(calculator, pictures, frames, resourcesRepo, timelineRepo,
                                      settingsRepo, provider);
      });
  s.Register<usecase::WorkspaceLayout>(
      "WorkspaceLayout", [](Scope& scope) -> Result<std::shared_ptr<usecase::WorkspaceLayout>> {
        auto provider = ZELK_TRY(scope.Resolve<services::SessionDirProvider>());
        return usecase::NewWorkspaceLayout(provider);
      });
  // Revoicing gets the completion service together with the history and the recording timeline
  // repository.
  s.Register<usecase::SpeechRevoicing>(
      "SpeechRevoicing", [](Scope& scope) -> Result<std::shared_ptr<usecase::SpeechRevoicing>> {
        auto timeline = ZELK_TRY(scope.Resolve<repository::TimelineRepository>());
        auto resources = ZELK_TRY(scope.Resolve<repository::ResourcesRepository>());
        auto settings = ZELK_TRY(scope.Resolve<repository::ProjectSettingsRepository>());
        auto completion = ZELK_TRY(scope.Resolve<services::TimelineCompletionService>());
        auto history = ZELK_TRY(scope.Resolve<services::TimelineHistory>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto lock = ZELK_TRY(scope.Resolve<services::SessionDocumentLock>());
        return usecase::NewSpeechRevoicing(timeline, resources, settings, completion, history,
                                           emitter, lock);
      });
  // The history step gets both the recording timeline repository and the history it records into,
  // plus the session lock.
  s.Register<usecase::TimelineHistoryStep>(
      "TimelineHistoryStep",
      [](Scope& scope) -> Result<std::shared_ptr<usecase::TimelineHistoryStep>> {
        auto timeline = ZELK_TRY(scope.Resolve<repository::TimelineRepository>());
        auto history = ZELK_TRY(scope.Resolve<services::TimelineHistory>());
        auto emitter = ZELK_TRY(scope.Resolve<system::IEventEmitter>());
        auto lock = ZELK_TRY(scope.Resolve<services::SessionDocumentLock>());
        return usecase::NewTimelineHistoryStep(timeline, history, emitter, lock);
      });
  // The scope is returned with every registration in place and no service constructed yet.
  return scope_;
}

}  // namespace zelk::di
