/*
 * Keeps undo and redo stacks of timeline versions as files under the session's history folder.
 * Push writes a version under the next number and drops the oldest ones beyond kLimit, while Pop
 * reads and deletes the newest. Count, Versions, KeptResources and Clear work from the same sorted
 * list of numbers. That list comes from versionNumbers and is rebuilt from the folder on every
 * call, so the files alone hold the state and no number is cached between calls.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "backend/base/file.h"
#include "backend/base/folders.h"
#include "backend/base/paths.h"
#include "backend/infrastructure/repository/document_repositories.h"

namespace zelk::infrastructure::repository {
namespace {

using domain::repository::HistoryStack;
using domain::repository::HistoryVersion;

// Each stack is a folder of numbered files ("history/undo/0000000007.json",
// with "0000000007.resources.json" beside it when the step changed the
// resources), the newest having the highest number. A version is written atomically
// before it counts, so a crash never leaves half a version behind.
class TimelineHistoryRepositoryImpl final : public domain::repository::TimelineHistoryRepository {
 public:
  explicit TimelineHistoryRepositoryImpl(std::shared_ptr<domain::services::SessionDirProvider> provider)
      : provider_(std::move(provider)) {}

  Status Push(HistoryStack stack, const HistoryVersion& version) override {
    auto folder = ZELK_TRY(stackFolder(stack));
    ZELK_TRY_WRAP(MakeFolders(folder, 0700), "failed to create history folder");
    auto numbers = ZELK_TRY(versionNumbers(folder));
    // Numbers continue after the highest stored one: stored 3, 4 and 5 give 6, and an empty stack
    // gives 1. After a Pop of 5, the next Push reuses 5.
    const unsigned long long next = numbers.empty() ? 1 : numbers.back() + 1;
    // The resources first: the version counts once its timeline is written.
    if (version.resources) {
      ZELK_TRY_WRAP(WriteFileAtomically(resourcesPath(folder, next), *version.resources, 0600),
                    "failed to write timeline history");
    }
    ZELK_TRY_WRAP(WriteFileAtomically(versionPath(folder, next), version.timeline, 0600),
                  "failed to write timeline history");
    numbers.push_back(next);
    // Trimming removes the lowest numbers first; when kLimit versions are already stored, one Push
    // removes exactly the oldest one.
    while (numbers.size() > kLimit) {
      ZELK_TRY(removeVersion(folder, numbers.front()));
      numbers.erase(numbers.begin());
    }
    return Ok();
  }

  Result<std::optional<HistoryVersion>> Pop(HistoryStack stack) override {
    auto folder = ZELK_TRY(stackFolder(stack));
    auto numbers = ZELK_TRY(versionNumbers(folder));
    if (numbers.empty()) return std::optional<HistoryVersion>();
    // The version is read before it is removed, so a failed read leaves the stack unchanged.
    auto version = ZELK_TRY(readVersion(folder, numbers.back()));
    ZELK_TRY(removeVersion(folder, numbers.back()));
    return std::optional<HistoryVersion>(std::move(version));
  }

  Result<size_t> Count(HistoryStack stack) override {
    auto folder = ZELK_TRY(stackFolder(stack));
    auto numbers = ZELK_TRY(versionNumbers(folder));
    return numbers.size();
  }

  Result<std::vector<HistoryVersion>> Versions(HistoryStack stack) override {
    auto folder = ZELK_TRY(stackFolder(stack));
    auto numbers = ZELK_TRY(versionNumbers(folder));
    std::vector<HistoryVersion> versions;
    // Versions come oldest first, and any unreadable version fails the whole call.
    for (auto number : numbers) versions.push_back(ZELK_TRY(readVersion(folder, number)));
    return versions;
  }

  Result<std::vector<std::string>> KeptResources() override {
    std::vector<std::string> kept;
    // Collects the resources files of both stacks, undo before redo and oldest first within each;
    // versions without such a file add nothing.
    for (auto stack : {HistoryStack::Undo, HistoryStack::Redo}) {
      auto folder = ZELK_TRY(stackFolder(stack));
      auto numbers = ZELK_TRY(versionNumbers(folder));
      for (auto number : numbers) {
        const std::string path = resourcesPath(folder, number);
        if (IsNotExist(path)) continue;
        kept.push_back(ZELK_TRY_WRAP(ReadWholeFile(path), "failed to read timeline history"));
      }
    }
    return kept;
  }

  // Clear removes versions oldest first and stops at the first failure, leaving the newer ones in
  // place.
  Status Clear(HistoryStack stack) override {
    auto folder = ZELK_TRY(stackFolder(stack));
    auto numbers = ZELK_TRY(versionNumbers(folder));
    for (auto number : numbers) ZELK_TRY(removeVersion(folder, number));
    return Ok();
  }

 private:
  Result<std::string> stackFolder(HistoryStack stack) {
    auto session =
        ZELK_TRY_WRAP(provider_->GetSessionFolderPath(), "failed to get session folder path");
    // A session folder "/data/s1" gives "/data/s1/history/undo" or "/data/s1/history/redo".
    return JoinPath(JoinPath(CleanPath(session), "history"),
                    stack == HistoryStack::Undo ? "undo" : "redo");
  }

  static std::string versionPath(const std::string& folder, unsigned long long number) {
    char name[32];
    // Ten zero-padded digits make the names sort like the numbers: 7 becomes "0000000007.json".
    std::snprintf(name, sizeof name, "%010llu.json", number);
    return JoinPath(folder, name);
  }

  // Beside a version that changed the resources: "0000000007.resources.json".
  static std::string resourcesPath(const std::string& folder, unsigned long long number) {
    char name[48];
    std::snprintf(name, sizeof name, "%010llu.resources.json", number);
    return JoinPath(folder, name);
  }

  static Result<HistoryVersion> readVersion(const std::string& folder, unsigned long long number) {
    HistoryVersion version;
    // The timeline file must exist; the resources file is optional, and the version's resources
    // stay unset when it is absent.
    version.timeline = ZELK_TRY_WRAP(ReadWholeFile(versionPath(folder, number)),
                                     "failed to read timeline history");
    const std::string resources = resourcesPath(folder, number);
    if (!IsNotExist(resources)) {
      version.resources =
          ZELK_TRY_WRAP(ReadWholeFile(resources), "failed to read timeline history");
    }
    return version;
  }

  // The timeline goes last, so that a version is never left without the
  // resources it restores.
  static Status removeVersion(const std::string& folder, unsigned long long number) {
    // A file that is already gone is skipped, so a version without a resources file, or one half
    // removed earlier, is removed without error.
    for (const std::string& path : {resourcesPath(folder, number), versionPath(folder, number)}) {
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Fail("failed to remove timeline history " + path + ": " + SystemErrorText(errno));
      }
    }
    return Ok();
  }

  // The numbers of the stored versions, oldest first. Other files (a
  // temporary file of an interrupted write) are not versions.
  static Result<std::vector<unsigned long long>> versionNumbers(const std::string& folder) {
    std::vector<unsigned long long> numbers;
    // A history folder that is a link would list, and clear, another folder.
    ZELK_TRY_WRAP(CheckNoLinks(folder), "failed to list timeline history");
    std::error_code error;
    // A stack that was never pushed has no folder yet and lists as empty.
    if (!std::filesystem::exists(folder, error)) return numbers;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      // Only names of exactly ten digits followed by ".json" count. "0000000007.resources.json" is
      // 25 characters long and is skipped, so resources files are never taken for versions.
      if (name.size() != 15 || name.substr(10) != ".json") continue;
      if (!std::all_of(name.begin(), name.begin() + 10, [](char c) { return c >= '0' && c <= '9'; })) continue;
      numbers.push_back(std::stoull(name.substr(0, 10)));
    }
    if (error) return Fail("failed to list timeline history " + folder + ": " + error.message());
    // Directory order is unspecified, so the numbers are sorted to make back() the newest and
    // front() the oldest.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
  }

  std::shared_ptr<domain::services::SessionDirProvider> provider_;
};

}  // namespace

std::shared_ptr<domain::repository::TimelineHistoryRepository> NewTimelineHistoryRepository(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider) {
  return std::make_shared<TimelineHistoryRepositoryImpl>(std::move(sessionDirProvider));
}

}  // namespace zelk::infrastructure::repository
