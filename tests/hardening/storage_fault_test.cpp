// A document write that fails must leave the previous document readable and
// no temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "backend/domain/models/json_codec.h"
#include "tests/support/session_fixture.h"

namespace zelk::testing {
namespace {

namespace models = domain::models;

models::TimelineData TimelineWithText(const std::string& content, size_t copies) {
  models::TimelineData timeline;
  std::vector<models::Event> events;
  for (size_t i = 0; i < copies; ++i) {
    models::Event event;
    event.type = "text";
    models::TextEvent text;
    text.content = content;
    text.startTime = *domain::TimeFormat::NewTimeFormat("00:00:00.0");
    text.endTime = *domain::TimeFormat::NewTimeFormat("00:00:01.0");
    event.text = text;
    events.push_back(event);
  }
  timeline.timeline = List<models::Event>(std::move(events));
  return timeline;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Makes writes past `bytes` fail with EFBIG for the scope, as a full disk
// fails them with ENOSPC. Unlike a read-only folder it also binds root.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_ = nullptr;
};

enum class Fault { FullDisk, ReadOnlyFolder };

class FailedWriteTest : public ::testing::TestWithParam<Fault> {};

TEST_P(FailedWriteTest, KeepsThePreviousTimelineReadableAndLeavesNoTemporaryFile) {
  if (GetParam() == Fault::ReadOnlyFolder && ::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  SessionFixture fixture;
  auto previous = TimelineWithText("previous", 3);
  ASSERT_TRUE(fixture.timeline->Save(previous));
  const std::string stored = ReadFile(fixture.folder + "/timeline.json");
  const auto entries = FolderEntries(fixture.folder);

  // Bigger than the limit below, so the write fails part way.
  auto next = TimelineWithText(std::string(4096, 'x'), 64);
  Status saved;
  if (GetParam() == Fault::FullDisk) {
    FileSizeLimit limit(64 * 1024);
    saved = fixture.timeline->Save(next);
  } else {
    std::filesystem::permissions(fixture.folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    saved = fixture.timeline->Save(next);
    std::filesystem::permissions(fixture.folder, std::filesystem::perms::owner_all);
  }
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().Text().find("timeline"), std::string::npos) << saved.error().Text();

  EXPECT_EQ(ReadFile(fixture.folder + "/timeline.json"), stored);
  auto loaded = fixture.timeline->Load();
  ASSERT_TRUE(loaded) << loaded.error().Text();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ(*models::EncodeJson(**loaded), *models::EncodeJson(previous));
  EXPECT_EQ(FolderEntries(fixture.folder), entries);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedWriteTest, ::testing::Values(Fault::FullDisk, Fault::ReadOnlyFolder),
                         [](const auto& info) { return info.param == Fault::FullDisk ? "FullDisk" : "ReadOnlyFolder"; });

}  // namespace
}  // namespace zelk::testing
