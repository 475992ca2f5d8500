/*
 * Finds the built UI files by name in a weakly linked table and picks, per request, the stored
 * form that the request's Accept-Encoding allows. SelectUiAsset looks up the plain file and hashes
 * its content once (cached under a mutex, keyed by the file's address) for the ETag. It then tries
 * the ".br" copy before the ".gz" one and falls back to the file as built. The coding is added to
 * the ETag, so each stored form gets its own tag.
 */
#include "shell/embedded_assets.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>

// The built UI's files (zelk_ui_assets). Only the program that serves the
// page links them (whole), so they are weak here: a tool or a test that links
// this library for something else needs no built UI and finds no UI file.
__attribute__((weak)) const zelk::EmbeddedFile* zelk_ui_files();
__attribute__((weak)) unsigned long zelk_ui_file_count();

namespace zelk::shell {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trimmed(const std::string& text) {
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

// The content's FNV-1a hash, computed once per file.
std::string ContentHash(const EmbeddedFile* file) {
  static std::mutex mutex;
  static std::map<const EmbeddedFile*, std::string> hashes;
  std::lock_guard lock(mutex);
  auto found = hashes.find(file);
  if (found != hashes.end()) return found->second;
  uint64_t hash = 1469598103934665603ull;
  for (unsigned long i = 0; i < file->size; ++i) {
    hash ^= file->data[i];
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return hashes[file] = text;
}

}  // namespace

const EmbeddedFile* FindEmbeddedUiFile(const std::string& name) {
  // A weak function that no linked object defines has a null address, so both are checked before
  // either is called; if either is missing there is no UI file.
  if (zelk_ui_files == nullptr || zelk_ui_file_count == nullptr) return nullptr;
  const EmbeddedFile* files = zelk_ui_files();
  for (unsigned long i = 0; i < zelk_ui_file_count(); ++i) {
    if (name == files[i].name) return &files[i];
  }
  return nullptr;
}

bool AcceptsEncoding(const std::string& acceptEncoding, const std::string& coding) {
  std::optional<bool> named;
  std::optional<bool> wildcard;
  size_t start = 0;
  // The `<=` runs one more pass after the last comma, so a trailing empty item is read. An empty
  // header yields one empty token, which matches neither the coding nor "*", so the answer is
  // false.
  while (start <= acceptEncoding.size()) {
    size_t end = acceptEncoding.find(',', start);
    if (end == std::string::npos) end = acceptEncoding.size();
    std::string item = acceptEncoding.substr(start, end - start);
    start = end + 1;
    size_t semicolon = item.find(';');
    std::string token = Lower(Trimmed(item.substr(0, semicolon)));
    bool allowed = true;
    if (semicolon != std::string::npos) {
      std::string parameter = Lower(Trimmed(item.substr(semicolon + 1)));
      if (parameter.rfind("q=", 0) == 0) {
        // q=0, q=0.0, q=0.000 refuse; anything else allows.
        std::string value = parameter.substr(2);
        // Only zeros and dots refuse: "0.000" leaves nothing, while "0.5" leaves "5" and allows.
        allowed = value.find_first_not_of("0.") != std::string::npos;
      }
    }
    // A later item with the same token overrides an earlier one. A named coding wins over "*"
    // whatever order they come in.
    if (token == coding) named = allowed;
    if (token == "*") wildcard = allowed;
  }
  if (named) return *named;
  return wildcard.value_or(false);
}

std::optional<UiAsset> SelectUiAsset(const std::string& name, const std::string& acceptEncoding) {
  const EmbeddedFile* plain = FindEmbeddedUiFile(name);
  if (!plain) return std::nullopt;
  const std::string hash = ContentHash(plain);
  // "br" is tried first, so a client allowing both gets the Brotli copy. A coding that is allowed
  // but has no stored copy falls through to the next one.
  for (const auto& [coding, suffix] : {std::pair<const char*, const char*>{"br", ".br"}, {"gzip", ".gz"}}) {
    if (!AcceptsEncoding(acceptEncoding, coding)) continue;
    if (const EmbeddedFile* stored = FindEmbeddedUiFile(name + suffix)) {
      return UiAsset{stored, coding, "\"" + hash + "-" + coding + "\""};
    }
  }
  return UiAsset{plain, "", "\"" + hash + "\""};
}

}  // namespace zelk::shell
