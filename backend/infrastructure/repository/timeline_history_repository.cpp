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

// Each stack is a folder of numbered files ("history/undo/0000000007.json"),
// the newest having the highest number. A version is written atomically
// before it counts, so a crash never leaves half a version behind.
class TimelineHistoryRepositoryImpl final : public domain::repository::TimelineHistoryRepository {
 public:
  explicit TimelineHistoryRepositoryImpl(std::shared_ptr<domain::services::SessionDirProvider> provider)
      : provider_(std::move(provider)) {}

  Status Push(HistoryStack stack, const std::string& version) override {
    auto folder = ZELK_TRY(stackFolder(stack));
    ZELK_TRY_WRAP(MakeFolders(folder, 0700), "failed to create history folder");
    auto numbers = ZELK_TRY(versionNumbers(folder));
    const unsigned long long next = numbers.empty() ? 1 : numbers.back() + 1;
    ZELK_TRY_WRAP(WriteFileAtomically(versionPath(folder, next), version, 0600),
                  "failed to write timeline history");
    numbers.push_back(next);
    std::error_code error;
    while (numbers.size() > kLimit) {
      std::filesystem::remove(versionPath(folder, numbers.front()), error);
      numbers.erase(numbers.begin());
    }
    return Ok();
  }

  Result<std::optional<std::string>> Pop(HistoryStack stack) override {
    auto folder = ZELK_TRY(stackFolder(stack));
    auto numbers = ZELK_TRY(versionNumbers(folder));
    if (numbers.empty()) return std::optional<std::string>();
    const std::string path = versionPath(folder, numbers.back());
    auto bytes = ZELK_TRY_WRAP(ReadWholeFile(path), "failed to read timeline history");
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return Fail("failed to remove timeline history " + path + ": " + SystemErrorText(errno));
    }
    return std::optional<std::string>(std::move(bytes));
  }

  Result<size_t> Count(HistoryStack stack) override {
    auto folder = ZELK_TRY(stackFolder(stack));
    auto numbers = ZELK_TRY(versionNumbers(folder));
    return numbers.size();
  }

  Result<std::vector<std::string>> Versions(HistoryStack stack) override {
    auto folder = ZELK_TRY(stackFolder(stack));
    auto numbers = ZELK_TRY(versionNumbers(folder));
    std::vector<std::string> versions;
    for (auto number : numbers) {
      auto bytes = ZELK_TRY_WRAP(ReadWholeFile(versionPath(folder, number)),
                                 "failed to read timeline history");
      versions.push_back(std::move(bytes));
    }
    return versions;
  }

  Status Clear(HistoryStack stack) override {
    auto folder = ZELK_TRY(stackFolder(stack));
    auto numbers = ZELK_TRY(versionNumbers(folder));
    for (auto number : numbers) {
      const std::string path = versionPath(folder, number);
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return Fail("failed to remove timeline history " + path + ": " + SystemErrorText(errno));
      }
    }
    return Ok();
  }

 private:
  Result<std::string> stackFolder(HistoryStack stack) {
    auto session =
        ZELK_TRY_WRAP(provider_->GetSessionFolderPath(), "failed to get session folder path");
    return JoinPath(JoinPath(CleanPath(session), "history"),
                    stack == HistoryStack::Undo ? "undo" : "redo");
  }

  static std::string versionPath(const std::string& folder, unsigned long long number) {
    char name[32];
    std::snprintf(name, sizeof name, "%010llu.json", number);
    return JoinPath(folder, name);
  }

  // The numbers of the stored versions, oldest first. Other files (a
  // temporary file of an interrupted write) are not versions.
  static Result<std::vector<unsigned long long>> versionNumbers(const std::string& folder) {
    std::vector<unsigned long long> numbers;
    // A history folder that is a link would list, and clear, another folder.
    ZELK_TRY_WRAP(CheckNoLinks(folder), "failed to list timeline history");
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) return numbers;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      if (name.size() != 15 || name.substr(10) != ".json") continue;
      if (!std::all_of(name.begin(), name.begin() + 10, [](char c) { return c >= '0' && c <= '9'; })) continue;
      numbers.push_back(std::stoull(name.substr(0, 10)));
    }
    if (error) return Fail("failed to list timeline history " + folder + ": " + error.message());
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
