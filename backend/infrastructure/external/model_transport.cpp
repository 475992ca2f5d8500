/*
 * Sends one HTTP request to a model or speech server with libcurl and reports how it ended.
 * PostToModel parses the address with curl's own URL parser and refuses a key over plain http to a
 * non-loopback host. It then sets up an easy handle whose write callback OnBody decides at the
 * first body chunk whether the answer streams to onStream or is kept as errorBody, and whose
 * pre-request callback BeforeRequest checks the peer actually connected to. A process-wide
 * connect-to mapping, guarded by a mutex, is copied into each request.
 */
#include "backend/infrastructure/external/model_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "backend/domain/services/model_settings.h"

namespace zelk::infrastructure::external {
namespace {

void InitialiseCurl() {
  // curl_global_init must run before any easy handle is made; call_once lets the first caller from
  // any thread do it exactly once.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Guards g_connectTo, which a test may change while requests run on other threads; each request
// copies it under the lock.
std::mutex g_connectToMutex;
std::string g_connectTo;

// Per-request state shared by PostToModel and both callbacks through their user pointer; it lives
// on PostToModel's stack for the whole curl_easy_perform.
struct Transfer {
  CURL* handle = nullptr;
  const ModelPost* post = nullptr;
  std::string errorBody;
  bool streaming = false;
  // Makes the status be read once, at the first body chunk, so the whole body goes one way.
  bool decided = false;
  bool keyInClear = false;   // plain http with a key: the peer must be loopback
  std::string refusedPeer;   // set when the connected peer was not
};

struct UrlParts {
  std::string scheme;
  std::string host;
};

// The scheme and host exactly as curl will use them (numeric hosts in
// curl's normal form).
Result<UrlParts> ReadUrl(const std::string& url) {
  // Parsing with curl's URL API means the host tested for loopback is the one curl will actually
  // use.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
  if (!handle) return Fail("failed to create URL parser");
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return Fail("invalid server address: " + url);
  }
  UrlParts parts;
  for (auto [part, into] : {std::pair{CURLUPART_SCHEME, &parts.scheme}, std::pair{CURLUPART_HOST, &parts.host}}) {
    char* value = nullptr;
    if (curl_url_get(handle.get(), part, &value, 0) != CURLUE_OK || !value) {
      return Fail("invalid server address: " + url);
    }
    *into = value;
    curl_free(value);
  }
  return parts;
}

// Runs once the connection is made, before a byte of the request is sent.
int BeforeRequest(void* user, char* peerAddress, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(user);
  // This second check uses the numeric address really connected, which can differ from the host
  // name checked earlier, for instance through the connect-to mapping; aborting here stops the
  // transfer before the headers carrying the key are written.
  if (transfer->keyInClear && !domain::services::IsLoopbackHost(peerAddress ? peerAddress : "")) {
    transfer->refusedPeer = peerAddress ? peerAddress : "?";
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  if (!transfer->decided) {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    transfer->streaming = status == 200;
    transfer->decided = true;
  }
  // A failing onStream makes the callback return 0 instead of length, which curl treats as a write
  // error; the transfer stops and outcome.sent becomes false.
  if (transfer->streaming && transfer->post->onStream) {
    // A malformed stream ends the transfer; the receiver keeps the error.
    if (!transfer->post->onStream(std::string_view(data, length))) return 0;
  } else if (transfer->errorBody.size() < (1u << 20)) {
    transfer->errorBody.append(data, length);
  }
  return length;
}

}  // namespace

Result<ModelPostOutcome> PostToModel(const ModelPost& post) {
  InitialiseCurl();
  auto parts = ZELK_TRY(ReadUrl(post.url));
  const bool loopback = domain::services::IsLoopbackHost(parts.host);
  const bool plain = parts.scheme != "https";
  // Any scheme other than https counts as plain here; the protocols option set below limits
  // requests to http and https anyway.
  if (plain && post.carriesKey && !loopback) {
    return Fail(codes::ModelAddressUnsafe,
                "an API key is sent only over https:// (plain http:// is allowed for this computer, or without a "
                "key): " + post.url,
                {{"address", post.url}});
  }
  Transfer transfer;
  transfer.post = &post;
  transfer.keyInClear = plain && post.carriesKey;
  transfer.handle = curl_easy_init();
  if (!transfer.handle) return Fail("failed to create HTTP client");
  curl_slist* headers = nullptr;
  for (const auto& header : post.headers) headers = curl_slist_append(headers, header.c_str());
  // An empty Expect header stops curl from sending "Expect: 100-continue" and waiting for the
  // server's go-ahead before a larger POST body.
  headers = curl_slist_append(headers, "Expect:");
  CURL* handle = transfer.handle;
  curl_easy_setopt(handle, CURLOPT_URL, post.url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  if (post.method == ModelPost::Method::Post) {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, post.body.c_str());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post.body.size()));
  } else {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  // The connection limit is the request limit capped at 30 seconds: 15 gives 15, 120 gives 30, and
  // 0 (no limit) gives 30.
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                   post.timeoutSeconds > 0 ? std::min(post.timeoutSeconds, 30L) : 30L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed, so a key never reaches an address that was not checked.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, BeforeRequest);
  curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer);
  // A server on this computer is reached directly: a proxy named in the
  // environment would otherwise see the request, key included.
  if (loopback) curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
  curl_slist* connectTo = nullptr;
  {
    std::lock_guard lock(g_connectToMutex);
    if (!g_connectTo.empty()) connectTo = curl_slist_append(nullptr, g_connectTo.c_str());
  }
  if (connectTo) curl_easy_setopt(handle, CURLOPT_CONNECT_TO, connectTo);
  if (post.timeoutSeconds > 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT, post.timeoutSeconds);
  // A stream that stalls for a long time is a broken connection.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Less than 1 byte per second for 600 seconds ends the transfer with CURLE_OPERATION_TIMEDOUT,
  // which sets timedOut.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 600L);
  CURLcode code = curl_easy_perform(handle);
  ModelPostOutcome outcome;
  // The status is read before curl_easy_cleanup frees the handle; it stays 0 when no answer
  // arrived.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
  curl_slist_free_all(connectTo);
  outcome.sent = code == CURLE_OK;
  // A refused peer is reported ahead of the transport error, because the abort would otherwise
  // read only as a failed transfer.
  if (!transfer.refusedPeer.empty()) {
    return Fail(codes::ModelKeyNotSent,
                "the API key was not sent: " + post.url + " connected to " + transfer.refusedPeer +
                    ", which is not this computer (plain http:// carries a key only to this computer)",
                {{"url", post.url}, {"peer", transfer.refusedPeer}});
  }
  if (!outcome.sent) outcome.transportError = curl_easy_strerror(code);
  outcome.refused = code == CURLE_COULDNT_CONNECT;
  outcome.timedOut = code == CURLE_OPERATION_TIMEDOUT;
  // A 200 answer without onStream is not streamed; its body sits in errorBody like any other.
  outcome.streamed = transfer.streaming && post.onStream;
  outcome.errorBody = std::move(transfer.errorBody);
  return outcome;
}

Result<ModelPostOutcome> GetFromModel(const std::string& url, const std::vector<std::string>& headers,
                                      bool carriesKey, long timeoutSeconds) {
  // With no body and no onStream, every answer's body, a 200 included, is collected in errorBody
  // under the 1 MiB cap.
  return PostToModel({.url = url,
                      .headers = headers,
                      .carriesKey = carriesKey,
                      .timeoutSeconds = timeoutSeconds,
                      .method = ModelPost::Method::Get});
}

namespace testing {
void ConnectModelRequestsTo(const std::string& mapping) {
  std::lock_guard lock(g_connectToMutex);
  // The mapping takes effect for requests started after this returns; ones already running keep
  // their copy.
  g_connectTo = mapping;
}
}  // namespace testing

}  // namespace zelk::infrastructure::external
