#pragma once

#include <memory>
#include <optional>
#include <string>

#include "backend/base/error.h"
#include "backend/domain/services/session_dir_provider.h"

namespace zelk::infrastructure::repository {

// One JSON document of a session folder (project.json, resources.json, ...),
// read and written with the messages of its repository. `word` names the
// document in messages ("project settings").
template <class T>
class SessionDocument {
 public:
  SessionDocument(std::shared_ptr<domain::services::SessionDirProvider> provider, std::string fileName,
                  std::string word)
      : provider_(std::move(provider)), fileName_(std::move(fileName)), word_(std::move(word)) {}

  [[nodiscard]] Result<std::optional<T>> Load();
  [[nodiscard]] Result<std::string> LoadPlain();
  [[nodiscard]] Status Save(const T& document);
  [[nodiscard]] Status SavePlain(const std::string& text);

  [[nodiscard]] Result<std::string> FilePath();
  [[nodiscard]] Result<int64_t> ModifiedAt();

 private:
  // The file's bytes; nothing when it does not exist.
  Result<std::optional<std::string>> read();

  std::shared_ptr<domain::services::SessionDirProvider> provider_;
  std::string fileName_;
  std::string word_;
};

}  // namespace zelk::infrastructure::repository
