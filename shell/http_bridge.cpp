#include "shell/http_bridge.h"

#include <httplib.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "backend/base/fd_guard.h"
#include "backend/base/file.h"
#include "backend/base/folders.h"
#include "backend/base/json_writer.h"
#include "backend/base/log.h"
#include "backend/base/paths.h"
#include "backend/base/text.h"
#include "shell/call_arguments.h"
#include "shell/embedded_assets.h"
#include "shell/gated_server.h"

namespace zelk::shell {
namespace {

using json = nlohmann::json;

std::string RandomToken() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    // The CSPRNG never fails on Linux; refuse to run with a guessable token.
    std::abort();
  }
  static const char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 15]);
  }
  return token;
}

bool SameSecret(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string ErrorBody(const std::string& message) {
  std::string body = "{\"error\":";
  AppendJsonString(body, message);
  body += "}";
  return body;
}

// A failed call's answer: the error's whole text, and its code and named
// values when it has a code, from which the page explains it.
std::string ErrorBody(const Error& error) {
  std::string body = "{\"error\":";
  AppendJsonString(body, error.Text());
  if (!error.Code().empty()) {
    body += ",\"code\":";
    AppendJsonString(body, std::string(error.Code()));
    body += ",\"values\":{";
    bool first = true;
    for (const auto& value : error.Values()) {
      if (!first) body += ",";
      first = false;
      AppendJsonString(body, value.name);
      body += ":";
      if (const auto* text = std::get_if<std::string>(&value.value)) {
        AppendJsonString(body, *text);
      } else {
        body += std::to_string(std::get<int64_t>(value.value));
      }
    }
    body += "}";
  }
  return body + "}";
}

// Every value of a cookie: a page of another program on 127.0.0.1 (cookies
// ignore ports) may have planted one of the same name.
std::vector<std::string> CookieValues(const std::string& header, const std::string& name) {
  std::vector<std::string> values;
  size_t start = 0;
  while (start < header.size()) {
    size_t end = header.find(';', start);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(start, end - start);
    size_t first = part.find_first_not_of(' ');
    if (first != std::string::npos) part = part.substr(first);
    if (part.rfind(name + "=", 0) == 0) values.push_back(part.substr(name.size() + 1));
    start = end + 1;
  }
  return values;
}

const char* ContentType(const std::string& name) {
  std::string extension = ToLower(FileExtension(name));
  if (extension == ".html") return "text/html; charset=utf-8";
  if (extension == ".js" || extension == ".mjs") return "text/javascript; charset=utf-8";
  if (extension == ".css") return "text/css; charset=utf-8";
  if (extension == ".png") return "image/png";
  if (extension == ".svg") return "image/svg+xml";
  if (extension == ".json") return "application/json";
  if (extension == ".ico") return "image/x-icon";
  if (extension == ".woff2") return "font/woff2";
  if (extension == ".txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// False when the request names more than one body length.
bool OneBodyLength(const httplib::Request& request) {
  const size_t count = request.get_header_value_count("Content-Length");
  for (size_t i = 1; i < count; ++i) {
    if (request.get_header_value("Content-Length", i) != request.get_header_value("Content-Length", 0)) {
      return false;
    }
  }
  return true;
}

// Uploads wait in the staging folder until AddResources copies them into the
// project. One never added goes once it is an hour old, and the oldest go
// first while the staged files hold more than two of the largest uploads.
void PruneStaging(const std::string& staging) {
  namespace fs = std::filesystem;
  constexpr auto kOldest = std::chrono::hours(1);
  constexpr uintmax_t kMostBytes = 2 * HttpBridge::kMaxUploadBody;
  struct Staged {
    fs::path folder;
    fs::file_time_type changed;
    uintmax_t bytes = 0;
  };
  std::vector<Staged> staged;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(staging, error)) {
    std::error_code ignored;
    if (!entry.is_directory(ignored) || entry.is_symlink(ignored)) continue;
    Staged item{entry.path(), entry.last_write_time(ignored)};
    for (const auto& file : fs::directory_iterator(entry.path(), ignored)) {
      if (file.is_regular_file(ignored)) item.bytes += file.file_size(ignored);
    }
    staged.push_back(std::move(item));
  }
  std::ranges::sort(staged, [](const Staged& a, const Staged& b) { return a.changed < b.changed; });
  uintmax_t total = 0;
  for (const auto& item : staged) total += item.bytes;
  const auto now = fs::file_time_type::clock::now();
  for (const auto& item : staged) {
    if (now - item.changed < kOldest && total <= kMostBytes) break;
    std::error_code ignored;
    fs::remove_all(item.folder, ignored);
    total -= item.bytes;
  }
}

// The upload's own base name, or the reason it cannot be stored under it.
Result<std::string> SafeUploadName(const std::string& fileName) {
  std::string name(BaseName(fileName));
  if (name.empty() || name == "." || name == "..") return Fail("the file has no usable name");
  // Names become paths the page and the project's documents show: text only.
  if (!IsValidUtf8(name) || name.find('\0') != std::string::npos) return Fail("the file name is not UTF-8 text");
  if (name.size() > 255) return Fail("the file name is longer than 255 bytes");
  return name;
}

// The first unsatisfiable range of a Range header for a file of `size`
// bytes: a suffix of length 0, or a start at or past the end.
bool RangeUnsatisfiable(const httplib::Ranges& ranges, size_t size) {
  for (const auto& [first, last] : ranges) {
    if (first < 0 && last == 0) return true;
    if (first >= 0 && static_cast<size_t>(first) >= size) return true;
    if (first >= 0 && last >= 0 && last < first) return true;
  }
  return false;
}

}  // namespace

struct HttpBridge::Impl {
  MethodTable methods;
  std::shared_ptr<EventHub> hub;
  BridgeOptions options;
  std::string token = RandomToken();
  GatedServer server;
  std::thread thread;
  int port = 0;
  std::atomic<int> listeningSocket{-1};
  std::atomic<uint64_t> uploadCounter{0};
  std::atomic<bool> stopped{false};
  std::atomic<int> openStreams{0};

  // Each run has its own cookie, so that two zelk programs on this machine
  // (cookies ignore ports) never overwrite each other's.
  std::string CookieName() const { return "zelk_token_" + std::to_string(port); }

  bool HostAllowed(const httplib::Request& request) const {
    std::string host = request.get_header_value("Host");
    return host == "127.0.0.1:" + std::to_string(port) || host == "localhost:" + std::to_string(port);
  }

  bool OriginAllowed(const httplib::Request& request) const {
    if (!request.has_header("Origin")) return true;
    std::string origin = request.get_header_value("Origin");
    return origin == "http://127.0.0.1:" + std::to_string(port) || origin == "http://localhost:" + std::to_string(port);
  }

  bool Authorised(const httplib::Request& request) const {
    for (const std::string& cookie : CookieValues(request.get_header_value("Cookie"), CookieName())) {
      if (SameSecret(cookie, token)) return true;
    }
    std::string authorization = request.get_header_value("Authorization");
    const std::string bearer = "Bearer ";
    return authorization.rfind(bearer, 0) == 0 && SameSecret(authorization.substr(bearer.size()), token);
  }

  void Install();
  void HandleCall(const httplib::Request& request, const std::string& body, httplib::Response& response);
  void HandleEvents(const httplib::Request& request, httplib::Response& response);
  void HandleUpload(const httplib::Request& request, httplib::Response& response,
                    const httplib::ContentReader& readContent);
  void HandleAsset(const httplib::Request& request, httplib::Response& response);
  void HandlePlayback(const httplib::Request& request, httplib::Response& response);
};

void HttpBridge::Impl::Install() {
  server.set_payload_max_length(kMaxUploadBody);
  server.set_keep_alive_max_count(1000);
  // A body that stops arriving for a few seconds gives its worker back. Only
  // a request with the token can send a body: every other is answered from
  // its head.
  server.set_read_timeout(5, 0);
  server.set_write_timeout(10, 0);
  server.set_socket_options([this](socket_t socket) {
    int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listeningSocket = socket;
  });

  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (!HostAllowed(request)) {
      response.status = 403;
      response.set_content(ErrorBody("forbidden host"), "application/json");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!OriginAllowed(request)) {
      response.status = 403;
      response.set_content(ErrorBody("forbidden origin"), "application/json");
      return httplib::Server::HandlerResponse::Handled;
    }
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Referrer-Policy", "no-referrer");
    if (!OneBodyLength(request)) {
      // Two lengths that disagree: which one a peer believed is unknowable.
      response.status = 400;
      response.set_header("Connection", "close");
      response.set_content(ErrorBody("conflicting Content-Length headers"), "application/json");
      return httplib::Server::HandlerResponse::Handled;
    }
    const bool api = request.path.rfind("/api/", 0) == 0;
    if (!api && request.method != "GET" && request.method != "HEAD") {
      // The page's files are only read: a body sent to them is never waited for.
      response.status = 405;
      response.set_content(ErrorBody("method not allowed"), "application/json");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (api) {
      response.set_header("Cache-Control", "no-store");
      if (!Authorised(request)) {
        response.status = 401;
        response.set_content(ErrorBody("unauthorized"), "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (request.path.rfind("/api/call/", 0) == 0) {
        // Only the page's own kind of request: a form or a text/plain POST
        // from elsewhere is refused before its body is read.
        const std::string type = request.get_header_value("Content-Type");
        if (type.rfind("application/json", 0) != 0) {
          response.status = 415;
          response.set_content(ErrorBody("calls must be sent as application/json"), "application/json");
          return httplib::Server::HandlerResponse::Handled;
        }
        if (std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10) > kMaxCallBody) {
          response.status = 413;
          response.set_content(ErrorBody("request body too large"), "application/json");
          return httplib::Server::HandlerResponse::Handled;
        }
      }
      if (request.path == "/api/upload" &&
          std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10) > kMaxUploadBody) {
        response.status = 413;
        response.set_content(ErrorBody("request body too large"), "application/json");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty()) return;
    if (response.status == 413) {
      response.set_content(ErrorBody("request body too large"), "application/json");
    } else if (response.status == 404) {
      response.set_content(ErrorBody("not found"), "application/json");
    } else if (response.status >= 400) {
      response.set_content(ErrorBody("request failed with status " + std::to_string(response.status)), "application/json");
    }
  });

  server.Post(R"(/api/call/([A-Za-z0-9_]+))",
              [this](const httplib::Request& request, httplib::Response& response,
                     const httplib::ContentReader& readContent) {
                // A body without a length (chunked) is only known to be too
                // large while it arrives: stop reading it at the limit.
                std::string body;
                bool tooLarge = false;
                readContent([&](const char* data, size_t length) {
                  if (body.size() + length > kMaxCallBody) {
                    tooLarge = true;
                    return false;
                  }
                  body.append(data, length);
                  return true;
                });
                if (tooLarge) {
                  response.status = 413;
                  response.set_header("Connection", "close");
                  response.set_content(ErrorBody("request body too large"), "application/json");
                  return;
                }
                HandleCall(request, body, response);
              });
  server.Get("/api/events",
             [this](const httplib::Request& request, httplib::Response& response) { HandleEvents(request, response); });
  server.Get("/api/runtime", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(options.mode == RuntimeMode::Desktop ? R"({"mode":"desktop"})" : R"({"mode":"browser"})",
                         "application/json");
  });
  server.Post("/api/runtime/maximise", [this](const httplib::Request&, httplib::Response& response) {
    if (options.maximise) options.maximise();
    response.set_content(R"({"result":null})", "application/json");
  });
  server.Get(R"(/api/playback/([A-Za-z0-9.-]+))", [this](const httplib::Request& request, httplib::Response& response) {
    HandlePlayback(request, response);
  });
  server.Post("/api/upload", [this](const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& readContent) {
    HandleUpload(request, response, readContent);
  });
  server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) { HandleAsset(request, response); });
}

void HttpBridge::Impl::HandleCall(const httplib::Request& request, const std::string& body,
                                  httplib::Response& response) {
  std::string name = request.matches[1];
  auto method = methods.find(name);
  if (method == methods.end()) {
    response.status = 404;
    response.set_content(ErrorBody(Error(codes::BridgeUnknownMethod, "unknown method: " + name, {{"method", name}})),
                         "application/json");
    return;
  }
  auto arguments = DecodeCallArguments(name, method->second, body);
  if (!arguments) {
    response.status = 400;
    response.set_content(ErrorBody(Named(codes::BridgeBadRequest, arguments.error())), "application/json");
    return;
  }
  // The one place where an exception of a bound method stops: the call
  // fails with its message and the bridge goes on serving.
  CallResult result;
  try {
    result = method->second.call(*arguments);
  } catch (const std::exception& error) {
    Log(LogLevel::Error, "Call " + name + " threw: " + error.what());
    response.status = 500;
    response.set_content(ErrorBody(Error(codes::BridgeInternal, std::string("internal error: ") + error.what(),
                                         {{"message", error.what()}})),
                         "application/json");
    return;
  }
  if (!result) {
    if (result.error().kind == CallFailure::Kind::BadRequest) response.status = 400;
    response.set_content(ErrorBody(result.error().error), "application/json");
    return;
  }
  response.set_content("{\"result\":" + *result + "}", "application/json");
}

void HttpBridge::Impl::HandleEvents(const httplib::Request&, httplib::Response& response) {
  // Every open stream holds a worker: a page has one or two, so many more
  // are refused rather than let them take the workers calls need.
  if (openStreams.fetch_add(1) >= kMaxEventStreams) {
    openStreams.fetch_sub(1);
    response.status = 429;
    response.set_content(ErrorBody("too many event streams"), "application/json");
    return;
  }
  auto subscription = hub->Subscribe();
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Accel-Buffering", "no");
  auto sent_open = std::make_shared<bool>(false);
  response.set_chunked_content_provider(
      "text/event-stream",
      [this, subscription, sent_open](size_t, httplib::DataSink& sink) {
        if (!*sent_open) {
          *sent_open = true;
          const std::string hello = ": connected\n\n";
          return sink.write(hello.data(), hello.size());
        }
        auto chunk = subscription->Next(std::chrono::seconds(15));
        if (!chunk) {
          const std::string keep_alive = ": keep-alive\n\n";
          return sink.write(keep_alive.data(), keep_alive.size());
        }
        if (chunk->empty()) {
          sink.done();
          return false;
        }
        return sink.write(chunk->data(), chunk->size());
      },
      [this, subscription](bool) {
        hub->Unsubscribe(subscription);
        openStreams.fetch_sub(1);
      });
}

void HttpBridge::Impl::HandleUpload(const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& readContent) {
  if (!request.is_multipart_form_data()) {
    response.status = 400;
    response.set_content(ErrorBody("expected multipart form data with file parts"), "application/json");
    return;
  }
  PruneStaging(options.stagingFolder);
  // Each part goes straight to its file as it arrives, with a running total:
  // nothing is held in memory, and a body past the limit (with or without a
  // length) stops being read.
  json paths = json::array();
  std::vector<std::string> folders;  // one per file, removed if the upload fails
  std::ofstream file;
  std::string failure;
  int status = 200;
  size_t total = 0;
  size_t fileBytes = 0;
  size_t fileLimit = 0;
  bool filePart = false;
  const auto fail = [&](int code, const std::string& message) {
    status = code;
    failure = message;
    return false;
  };
  const bool complete = readContent(
      [&](const httplib::MultipartFormData& part) {
        if (file.is_open()) file.close();
        filePart = part.name == "file";
        if (!filePart) return true;
        auto name = SafeUploadName(part.filename);
        if (!name) return fail(400, "invalid file name: " + name.error().Text());
        // Each upload gets its own folder, so that files keep their own names.
        std::string folder = options.stagingFolder + "/" + std::to_string(++uploadCounter);
        if (auto made = MakeFolders(folder); !made) return fail(500, "failed to store upload: " + made.error().Text());
        folders.push_back(folder);
        std::string path = folder + "/" + *name;
        file.open(path, std::ios::binary | std::ios::trunc);
        if (!file) return fail(500, "failed to store upload: " + path);
        ::chmod(path.c_str(), 0600);
        paths.push_back(path);
        fileBytes = 0;
        fileLimit = UploadLimit(*name);
        return true;
      },
      [&](const char* data, size_t length) {
        total += length;
        if (total > kMaxUploadBody) return fail(413, "request body too large");
        if (!filePart) return true;
        fileBytes += length;
        if (fileBytes > fileLimit) return fail(413, "file too large: " + paths.back().get<std::string>());
        file.write(data, static_cast<std::streamsize>(length));
        if (!file) return fail(500, "failed to store upload: " + paths.back().get<std::string>());
        return true;
      });
  if (file.is_open()) file.close();
  if (!complete || status != 200) {
    // Nothing of a refused upload stays behind.
    for (const std::string& folder : folders) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
    response.status = status == 200 ? 400 : status;
    if (status == 413) response.set_header("Connection", "close");
    response.set_content(ErrorBody(failure.empty() ? "the upload could not be read" : failure), "application/json");
    return;
  }
  if (paths.empty()) {
    response.status = 400;
    response.set_content(ErrorBody("no file parts in the upload"), "application/json");
    return;
  }
  response.set_content(json{{"result", paths}}.dump(), "application/json");
}

void HttpBridge::Impl::HandlePlayback(const httplib::Request& request, httplib::Response& response) {
  auto path = options.playbackFile ? options.playbackFile(request.matches[1]) : Result<std::string>(Fail("no playback"));
  // Opened without following links, once for the whole answer.
  auto opened = path ? OpenForReading(*path) : Result<int>(std::unexpected(path.error()));
  struct stat info {};
  if (!opened || ::fstat(*opened, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (opened) ::close(*opened);
    response.status = 404;
    response.set_content(ErrorBody(opened ? "not a playback copy" : opened.error().Text()), "application/json");
    return;
  }
  auto file = std::make_shared<FdGuard>(*opened);
  const auto size = static_cast<size_t>(info.st_size);
  if (RangeUnsatisfiable(request.ranges, size)) {
    response.status = 416;
    response.set_header("Content-Range", "bytes */" + std::to_string(size));
    response.set_content(ErrorBody("range not satisfiable"), "application/json");
    return;
  }
  // Streamed from the file in the pieces the player asks for (Range), so
  // that it can seek.
  response.set_header("Accept-Ranges", "bytes");
  response.set_content_provider(size, "video/mp4", [file](size_t offset, size_t length, httplib::DataSink& sink) {
    std::vector<char> buffer(std::min<size_t>(length, 1 << 16));
    while (length > 0) {
      const ssize_t count =
          ::pread(file->Get(), buffer.data(), std::min(length, buffer.size()), static_cast<off_t>(offset));
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return false;
      if (!sink.write(buffer.data(), static_cast<size_t>(count))) return false;
      offset += static_cast<size_t>(count);
      length -= static_cast<size_t>(count);
    }
    return true;
  });
}

void HttpBridge::Impl::HandleAsset(const httplib::Request& request, httplib::Response& response) {
  if (request.path == "/" && request.has_param("token")) {
    if (!SameSecret(request.get_param_value("token"), token)) {
      response.status = 401;
      response.set_content(ErrorBody("unauthorized"), "application/json");
      return;
    }
    response.set_header("Set-Cookie", CookieName() + "=" + token + "; HttpOnly; SameSite=Strict; Path=/");
    // The address held the token: never keep the answer to it.
    response.set_header("Cache-Control", "no-store");
    response.set_redirect("/");
    return;
  }
  if (request.path == kWebFontPath && options.webFont) {
    // Large and the same for the whole run: cached rather than revalidated.
    response.set_header("Cache-Control", "private, max-age=86400");
    response.set_content(reinterpret_cast<const char*>(options.webFont->data), options.webFont->size, "font/ttf");
    return;
  }
  std::string name = request.path == "/" ? "index.html" : request.path.substr(1);
  // Stored compressed at build time: served as it is, never compressed per request.
  auto asset = SelectUiAsset(name, request.get_header_value("Accept-Encoding"));
  if (!asset) {
    response.status = 404;
    response.set_content(ErrorBody("not found"), "application/json");
    return;
  }
  response.set_header("Cache-Control", "no-cache");
  response.set_header("ETag", asset->etag);
  response.set_header("Vary", "Accept-Encoding");
  if (name == "index.html") {
    response.set_header("Content-Security-Policy",
                        "default-src 'self'; img-src 'self' blob: data:; style-src 'self' 'unsafe-inline'; "
                        "connect-src 'self'; font-src 'self' data:; object-src 'none'; base-uri 'none'; "
                        "frame-ancestors 'none'; form-action 'none'");
    response.set_header("X-Frame-Options", "DENY");
  }
  if (request.get_header_value("If-None-Match") == asset->etag) {
    response.status = 304;
    return;
  }
  if (!asset->encoding.empty()) response.set_header("Content-Encoding", asset->encoding);
  // A provider of known length is sent as it is (set_content would be compressed again).
  const EmbeddedFile* file = asset->file;
  response.set_content_provider(file->size, ContentType(name),
                                [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                  return sink.write(reinterpret_cast<const char*>(file->data) + offset, length);
                                });
}

HttpBridge::HttpBridge(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpBridge::~HttpBridge() { Stop(); }

Result<std::unique_ptr<HttpBridge>> HttpBridge::Start(MethodTable methods, std::shared_ptr<EventHub> hub,
                                                      BridgeOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->methods = std::move(methods);
  impl->hub = std::move(hub);
  impl->options = std::move(options);
  impl->Install();
  ZELK_TRY(impl->server.StartGate({}, GatedServer::kDefaultWorkers));
  int port = impl->options.port;
  if (port == 0) {
    port = impl->server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return Fail("failed to listen on 127.0.0.1");
  } else if (!impl->server.bind_to_port("127.0.0.1", port)) {
    return Fail("failed to listen on 127.0.0.1:" + std::to_string(port));
  }
  impl->port = port;
  // The library listens with a small backlog; bursts of connections need more.
  if (impl->listeningSocket >= 0) ::listen(impl->listeningSocket, SOMAXCONN);
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] { raw->server.listen_after_bind(); });
  // A stop before the loop runs would be lost; wait until it does.
  for (int i = 0; i < 5000 && !impl->server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::unique_ptr<HttpBridge>(new HttpBridge(std::move(impl)));
}

int HttpBridge::Port() const { return impl_->port; }
const std::string& HttpBridge::Token() const { return impl_->token; }
std::string HttpBridge::LoginUrl() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}

void HttpBridge::Stop() {
  if (!impl_ || impl_->stopped.exchange(true)) return;
  impl_->hub->CloseAll();
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
  impl_->server.StopGate();
}

}  // namespace zelk::shell
