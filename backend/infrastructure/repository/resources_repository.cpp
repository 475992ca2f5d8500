/*
 * Keeps a session's resources.json document and its media files, which are stored under
 * resources/<type> in the session folder. The document methods forward to a SessionDocument. The
 * raw-file methods each resolve their folder through resourceFolder, check the type and the file
 * name, and then copy, write, read, look up or unlink the file. Both kinds of path come from the
 * same provider, asked afresh on every call, so the document and the media stay in the same
 * session folder.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "backend/base/file.h"
#include "backend/base/folders.h"
#include "backend/base/paths.h"
#include "backend/infrastructure/repository/document_repositories.h"
#include "backend/infrastructure/repository/session_document.h"

namespace zelk::infrastructure::repository {
namespace {

using domain::models::ResourcesData;
using domain::repository::AddResourceRawFileInput;
using domain::repository::LoadResourceRawFileOutput;
using domain::repository::ResourceType;

// Media file names are plain names inside their folder.
Status CheckFileName(const std::string& fileName) {
  // Rejects any name that could leave the type folder once joined: "..", "a/b.png" and "a\b.png"
  // all fail, while "clip.mp4" passes. A NUL would cut the name short at the system call.
  if (fileName.empty() || fileName == "." || fileName == ".." ||
      fileName.find_first_of("/\\") != std::string::npos || fileName.find('\0') != std::string::npos) {
    return Fail("invalid resource file name: " + fileName);
  }
  return Ok();
}

Status CheckResourceType(const ResourceType& type) {
  // Only these three names are accepted, so the type cannot point the joined path at another
  // folder either.
  if (type != "images" && type != "audio" && type != "video") return Fail("invalid resource folder: " + type);
  return Ok();
}


Status CopyFile(const std::string& source, const std::string& destination) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail("open " + source + ": " + SystemErrorText(errno));
  // The destination is created or truncated, and O_NOFOLLOW makes the open fail when it is a
  // symbolic link instead of writing to the link's target.
  int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) {
    int saved = errno;
    ::close(in);
    return Fail("open " + destination + ": " + SystemErrorText(saved));
  }
  char buffer[1 << 16];
  Status status = Ok();
  for (;;) {
    ssize_t count = ::read(in, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      status = Fail("read " + source + ": " + SystemErrorText(errno));
      break;
    }
    if (count == 0) break;
    ssize_t written = 0;
    // write may take fewer bytes than asked, so the loop resumes from the offset until the whole
    // chunk is written, retrying on EINTR.
    while (written < count) {
      ssize_t step = ::write(out, buffer + written, static_cast<size_t>(count - written));
      if (step < 0) {
        if (errno == EINTR) continue;
        status = Fail("write " + destination + ": " + SystemErrorText(errno));
        break;
      }
      written += step;
    }
    if (!status) break;
  }
  ::close(in);
  // A close failure is reported only when nothing failed earlier, so the first error is the one
  // returned.
  if (::close(out) != 0 && status) status = Fail("close " + destination + ": " + SystemErrorText(errno));
  return status;
}

class ResourcesRepositoryImpl final : public domain::repository::ResourcesRepository {
 public:
  // provider_ is declared before document_, so it is copied from provider before document_ moves
  // it away; swapping the two declarations would leave provider_ empty.
  explicit ResourcesRepositoryImpl(std::shared_ptr<domain::services::SessionDirProvider> provider)
      : provider_(provider), document_(std::move(provider), "resources.json", "resources") {}

  Result<std::optional<ResourcesData>> Load() override { return document_.Load(); }
  Result<std::string> LoadPlain() override { return document_.LoadPlain(); }
  Status Save(const ResourcesData& resources) override { return document_.Save(resources); }
  Status SavePlain(const std::string& text) override { return document_.SavePlain(text); }
  Result<int64_t> ModifiedAt() override { return document_.ModifiedAt(); }

  Status SaveResourceRawFile(const ResourceType& type, const std::string& fileName,
                             const AddResourceRawFileInput& input) override {
    auto folder = ZELK_TRY_WRAP(resourceFolder(type), "failed to get resource directory");
    ZELK_TRY_WRAP(MakeFolders(folder), "failed to create resource directory");
    ZELK_TRY(CheckFileName(fileName));
    std::string destination = JoinPath(folder, fileName);
    // A "path" input copies an existing file into the destination, replacing the contents of any
    // file that already has that name.
    if (input.type == "path") {
      if (input.path.empty()) return Fail("source path is empty");
      if (IsNotExist(input.path)) return Fail("source file does not exist: " + input.path);
      ZELK_TRY_WRAP(CopyFile(input.path, destination), "failed to copy file");
      return Ok();
    }
    if (input.type == "binary") {
      if (input.binary.empty()) return Fail("binary data is empty");
      ZELK_TRY_WRAP(WriteFileAtomically(destination, input.binary, 0600),
                    "failed to write binary data to file");
      return Ok();
    }
    return Fail("unsupported input type: " + input.type);
  }

  Result<LoadResourceRawFileOutput> LoadResourceRawFile(const ResourceType& type,
                                                        const std::string& fileName) override {
    auto folder = ZELK_TRY_WRAP(resourceFolder(type), "failed to get resource directory");
    ZELK_TRY(CheckFileName(fileName));
    std::string path = JoinPath(folder, fileName);
    if (IsNotExist(path)) return Fail("resource file does not exist: " + fileName);
    auto bytes = ZELK_TRY_WRAP(ReadWholeFile(path), "failed to read resource file");
    // The caller gets both the file's bytes and the path they were read from.
    return LoadResourceRawFileOutput{std::move(bytes), path};
  }

  Result<std::string> ResourceRawFilePath(const ResourceType& type, const std::string& fileName) override {
    auto folder = ZELK_TRY_WRAP(resourceFolder(type), "failed to get resource directory");
    ZELK_TRY(CheckFileName(fileName));
    std::string path = JoinPath(folder, fileName);
    if (IsNotExist(path)) return Fail("resource file does not exist: " + fileName);
    return path;
  }

  Status DeleteResourceRawFile(const ResourceType& type, const std::string& fileName) override {
    auto folder = ZELK_TRY_WRAP(resourceFolder(type), "failed to get resource directory");
    ZELK_TRY(CheckFileName(fileName));
    std::string path = JoinPath(folder, fileName);
    // A file that is already gone counts as deleted, so deleting twice succeeds.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return FailWrap("failed to delete resource file", Error("remove " + path + ": " + SystemErrorText(errno)));
    }
    return Ok();
  }

 private:
  Result<std::string> resourceFolder(const ResourceType& type) {
    ZELK_TRY(CheckResourceType(type));
    auto folder =
        ZELK_TRY_WRAP(provider_->GetSessionFolderPath(), "failed to get session folder path");
    // A session folder "/data/s1" and type "audio" give "/data/s1/resources/audio"; the type is
    // checked before the provider is asked.
    return JoinPath(JoinPath(CleanPath(folder), "resources"), type);
  }

  std::shared_ptr<domain::services::SessionDirProvider> provider_;
  SessionDocument<ResourcesData> document_;
};

}  // namespace

std::shared_ptr<domain::repository::ResourcesRepository> NewResourcesRepository(
    std::shared_ptr<domain::services::SessionDirProvider> sessionDirProvider) {
  return std::make_shared<ResourcesRepositoryImpl>(std::move(sessionDirProvider));
}

}  // namespace zelk::infrastructure::repository
