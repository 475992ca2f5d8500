/*
 * Supplies test doubles and a ready session for use-case tests that work on real files.
 * RecordingEmitter keeps the name of each event it is asked to emit, in call order and under a
 * mutex, and Names() reads them back. SessionFixture points a session provider for "session-1" at
 * a temporary folder and creates that session's resources folder. It then builds the three
 * repositories on the provider and saves an empty resource list. PngHeader and JpegHeader give
 * short byte strings carrying a chosen width and height.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/domain/ports/event_emitter.h"
#include "backend/domain/services/session_dir_provider.h"
#include "backend/domain/services/session_document_lock.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/infrastructure/system/system_services.h"
#include "tests/support/temp_folder.h"

namespace zelk::testing {

// Records the events a use case emits.
class RecordingEmitter final : public domain::system::IEventEmitter {
 public:
  // The session data is ignored and only the event name is kept, so tests can check which events
  // fired and in what order, but not their contents.
  Status EmitUpdateStateSession(const domain::models::SessionData&) override {
    return record("updateStateSession");
  }
  Status EmitUpdateStateProject() override { return record("updateStateProject"); }
  Status EmitUpdateStateResources() override { return record("updateStateResources"); }
  Status EmitUpdateStateProjectSetting() override { return record("updateStateProjectSetting"); }
  Status EmitUpdateStateAppSettings() override { return record("updateStateAppSettings"); }
  Status EmitUpdateStateTimeline() override { return record("updateStateTimeline"); }
  Status EmitOpenApplicationSettingTab() override { return record("openApplicationSettingTab"); }
  Status EmitOpenProjectSettingTab() override { return record("openProjectSettingTab"); }
  Status EmitUpdateStateTimelineHistory() override { return record("updateStateTimelineHistory"); }
  Status EmitUpdateStateProjects() override { return record("updateStateProjects"); }
  // The command is appended to the name so different commands stay apart in Names(): command "x"
  // is recorded as "menuCommand:x".
  Status EmitMenuCommand(const std::string& command) override {
    return record("menuCommand:" + command);
  }
  // Progress methods return nothing, so record's status is dropped; each call adds one entry that
  // carries its stage.
  void EmitRenderProgress(const domain::system::RenderProgress& progress) override {
    (void)record("renderProgress:" + progress.stage);
  }
  void EmitAiProgress(const domain::system::AiProgress& progress) override {
    (void)record("aiProgress:" + progress.stage);
  }

  // Returns a copy taken under the lock, so a test can read it while other threads keep emitting.
  std::vector<std::string> Names() {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  // Always answers Ok, so emitting never fails inside a test.
  Status record(const std::string& name) {
    std::lock_guard lock(mutex_);
    names_.push_back(name);
    return Ok();
  }
  std::mutex mutex_;
  std::vector<std::string> names_;
};

class FixedUserData final : public domain::services::UserDataDirectoryProvider {
 public:
  explicit FixedUserData(std::string path) : path_(std::move(path)) {}
  Result<std::string> GetUserDataPath() override { return path_; }

 private:
  std::string path_;
};

// One session folder in a temporary data folder, with its repositories.
struct SessionFixture {
  // Runs after every member below has been built. The folder path is spelled out by hand, so it
  // has to agree with where the provider places "session-1". The empty resource list is saved only
  // after the resources folder exists.
  SessionFixture() {
    userData = std::make_shared<FixedUserData>(root.Path());
    session =
        std::make_shared<domain::models::SessionData>(domain::models::SessionData{"session-1"});
    provider = domain::services::NewSessionDirProvider(userData, session);
    folder = root.Path() + "/zelk/sessions/session-1";
    std::filesystem::create_directories(folder + "/resources");
    resources = infrastructure::repository::NewResourcesRepository(provider);
    timeline = infrastructure::repository::NewTimelineRepository(provider);
    projectSettings = infrastructure::repository::NewProjectSettingsRepository(provider);
    (void)resources->Save(
        domain::models::ResourcesData{.resources = List<domain::models::Resource>::Empty()});
  }

  // Declared first, so it is built before the other members and destroyed after them; the folder
  // is removed only once the repositories are gone.
  TempFolder root;
  std::shared_ptr<FixedUserData> userData;
  std::shared_ptr<domain::models::SessionData> session;
  std::shared_ptr<domain::services::SessionDirProvider> provider;
  std::string folder;
  std::shared_ptr<domain::repository::ResourcesRepository> resources;
  std::shared_ptr<domain::repository::TimelineRepository> timeline;
  std::shared_ptr<domain::repository::ProjectSettingsRepository> projectSettings;
  std::shared_ptr<RecordingEmitter> emitter = std::make_shared<RecordingEmitter>();
  std::shared_ptr<domain::services::SessionDocumentLock> lock =
      std::make_shared<domain::services::SessionDocumentLock>();
  std::shared_ptr<domain::system::IUuidGenerator> uuid = infrastructure::system::NewUuidGenerator();
  std::shared_ptr<domain::system::ITimer> timer = infrastructure::system::NewTimer();
};

// A PNG or JPEG file holding only what a header reader needs.
inline std::string PngHeader(uint32_t width, uint32_t height) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  // The length is passed because the text starts with zero bytes; without it the string would end
  // at the first zero.
  bytes += std::string("\0\0\0\x0dIHDR", 8);
  // Width and then height are written as four bytes each, most significant first: a width of 640
  // gives 00 00 02 80.
  for (uint32_t value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8)
      bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  bytes += std::string("\x08\x06\0\0\0", 5);
  return bytes;
}

// Height comes before width, two bytes each with the high byte first: a width of 300 gives 0x01
// then 0x2C.
inline std::string JpegHeader(uint16_t width, uint16_t height) {
  std::string bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
  bytes += std::string("\xFF\xC0\x00\x11\x08", 5);
  bytes.push_back(static_cast<char>(height >> 8));
  bytes.push_back(static_cast<char>(height & 0xFF));
  bytes.push_back(static_cast<char>(width >> 8));
  bytes.push_back(static_cast<char>(width & 0xFF));
  bytes += std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 12);
  return bytes;
}

}  // namespace zelk::testing
