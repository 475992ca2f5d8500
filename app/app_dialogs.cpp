/*
 * Opens the shell's file dialogs through the current context and logs what was chosen. Each method
 * gets the context with ContextOf under contextMutex_ and fails before showing anything when there
 * is none; titles and filter labels come from dialogTexts(). A dialog error is logged and handed
 * back unchanged, while a save or single-file dialog that returns no path gives an empty string
 * rather than a failure.
 */
#include "app/app.h"

#include <filesystem>

#include "app/app_support.h"
#include "backend/base/log.h"

namespace zelk {

using namespace domain::models;

// ------------------------------------------------------------ dialogs

Result<std::vector<std::string>> App::SelectResourceFiles() {
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (!ctx) return Fail("context not available");
  const DialogTexts texts = dialogTexts();
  auto paths = ctx->OpenMultipleFilesDialog(texts.chooseResources, ResourceFilters(texts));
  if (!paths) {
    Log(LogLevel::Error, "Failed to open file dialog: " + paths.error().Text());
    // The failed result goes back to the caller as is, its error untouched.
    return paths;
  }
  Log(LogLevel::Info, "Selected " + std::to_string(paths->size()) + " files from dialog");
  // After the count, each chosen path is logged on its own line with its index.
  for (size_t i = 0; i < paths->size(); ++i)
    Log(LogLevel::Info, "  [" + std::to_string(i) + "] " + (*paths)[i]);
  return paths;
}

Result<std::string> App::SelectOutputPath() {
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (!ctx) return Fail("context not available");
  const DialogTexts texts = dialogTexts();
  const std::string_view mp4[] = {".mp4"};
  auto path =
      ctx->SaveFileDialog(texts.chooseOutput, "output.mp4", {FilterFor(texts.mp4Files, mp4)});
  if (!path) {
    Log(LogLevel::Error, "Failed to open save file dialog: " + path.error().Text());
    return path;
  }
  // No path chosen gives an empty string, not an error.
  if (path->empty()) {
    Log(LogLevel::Info, "No file selected");
    return std::string();
  }
  Log(LogLevel::Info, "Selected output path: " + *path);
  return path;
}

Result<std::string> App::SelectFFmpegExecutable() {
  auto ctx = ContextOf(contextMutex_, ctx_);
  if (!ctx) return Fail("context not available");
  const DialogTexts texts = dialogTexts();
  auto path = ctx->OpenFileDialog(
      texts.chooseFFmpeg, {{texts.executables.empty() ? "*" : texts.executables + " (*)", "*"}});
  if (!path) {
    Log(LogLevel::Error,
        "Failed to open file dialog for FFmpeg executable: " + path.error().Text());
    return path;
  }
  if (path->empty()) {
    Log(LogLevel::Info, "No FFmpeg executable file selected");
    return std::string();
  }
  std::error_code error;
  // The chosen path is made absolute against the working directory; a failure is logged and
  // wrapped.
  auto absolute = std::filesystem::absolute(*path, error);
  if (error) {
    Log(LogLevel::Error, "Failed to get absolute path for FFmpeg executable: " + error.message());
    return FailWrap("failed to get absolute path", Error(error.message()));
  }
  Log(LogLevel::Info, "Selected FFmpeg executable: " + absolute.string());
  return absolute.string();
}

}  // namespace zelk
