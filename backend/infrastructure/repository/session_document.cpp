/*
 * Implements the shared load and save of one session JSON document. FilePath joins the provider's
 * current session folder with the file name, and read turns a missing file into an empty optional.
 * Load, LoadPlain, Save and SavePlain build on these two, decoding or encoding with the domain
 * JSON codec and writing with mode 0600. Errors carry the document's word, as in "failed to
 * unmarshal project data".
 */
#include "backend/infrastructure/repository/session_document.h"

#include "backend/base/file.h"
#include "backend/base/file_times.h"
#include "backend/base/paths.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"

namespace zelk::infrastructure::repository {

template <class T>
Result<std::string> SessionDocument<T>::FilePath() {
  auto folder =
      ZELK_TRY_WRAP(provider_->GetSessionFolderPath(), "failed to get session folder path");
  return JoinPath(CleanPath(folder), fileName_);
}

template <class T>
Result<std::optional<std::string>> SessionDocument<T>::read() {
  auto path = ZELK_TRY(FilePath());
  // A missing file is not an error: Load then gives an empty optional and LoadPlain an empty
  // string.
  if (IsNotExist(path)) return std::optional<std::string>();
  auto bytes = ZELK_TRY_WRAP(ReadWholeFile(path), "failed to read " + word_ + " file " + path);
  return std::optional<std::string>(std::move(bytes));
}

template <class T>
Result<std::optional<T>> SessionDocument<T>::Load() {
  auto bytes = ZELK_TRY(read());
  if (!bytes.has_value()) return std::optional<T>();
  auto document = ZELK_TRY_WRAP(domain::models::DecodeJson<T>(*bytes),
                                "failed to unmarshal " + word_ + " data");
  return std::optional<T>(std::move(document));
}

template <class T>
Result<std::string> SessionDocument<T>::LoadPlain() {
  auto bytes = ZELK_TRY(read());
  return bytes.value_or("");
}

template <class T>
Status SessionDocument<T>::Save(const T& document) {
  auto path = ZELK_TRY(FilePath());
  auto text =
      ZELK_TRY_WRAP(domain::models::EncodeJson(document), "failed to marshal " + word_ + " data");
  ZELK_TRY_WRAP(WriteFileAtomically(path, text, 0600),
                "failed to write " + word_ + " file " + path);
  return Ok();
}

template <class T>
Status SessionDocument<T>::SavePlain(const std::string& text) {
  auto path = ZELK_TRY(FilePath());
  ZELK_TRY_WRAP(WriteFileAtomically(path, text, 0600),
                "failed to write " + word_ + " file " + path);
  return Ok();
}

template <class T>
Result<int64_t> SessionDocument<T>::ModifiedAt() {
  // Only building the path can fail here; a missing value from FileModifiedAt becomes 0.
  return FileModifiedAt(ZELK_TRY(FilePath())).value_or(0);
}

// The member definitions live only in this file, so these four document types are the only ones
// SessionDocument can be used with; any other type would fail to link.
template class SessionDocument<domain::models::ProjectData>;
template class SessionDocument<domain::models::ProjectSettingData>;
template class SessionDocument<domain::models::ResourcesData>;
template class SessionDocument<domain::models::TimelineData>;

}  // namespace zelk::infrastructure::repository
