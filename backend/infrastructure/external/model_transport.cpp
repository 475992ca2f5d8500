#include "backend/infrastructure/external/model_transport.h"

#include <curl/curl.h>

#include <mutex>

namespace zelk::infrastructure::external {
namespace {

void InitialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* handle = nullptr;
  const ModelPost* post = nullptr;
  std::string errorBody;
  bool streaming = false;
  bool decided = false;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  size_t length = size * count;
  if (!transfer->decided) {
    long status = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_RESPONSE_CODE, &status);
    transfer->streaming = status == 200;
    transfer->decided = true;
  }
  if (transfer->streaming) {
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
  Transfer transfer;
  transfer.post = &post;
  transfer.handle = curl_easy_init();
  if (!transfer.handle) return Fail("failed to create HTTP client");
  curl_slist* headers = nullptr;
  for (const auto& header : post.headers) headers = curl_slist_append(headers, header.c_str());
  headers = curl_slist_append(headers, "Expect:");
  CURL* handle = transfer.handle;
  curl_easy_setopt(handle, CURLOPT_URL, post.url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, post.body.c_str());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(post.body.size()));
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  if (post.timeoutSeconds > 0) curl_easy_setopt(handle, CURLOPT_TIMEOUT, post.timeoutSeconds);
  // A stream that stalls for a long time is a broken connection.
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, 600L);
  CURLcode code = curl_easy_perform(handle);
  ModelPostOutcome outcome;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);
  outcome.sent = code == CURLE_OK;
  if (!outcome.sent) outcome.transportError = curl_easy_strerror(code);
  outcome.refused = code == CURLE_COULDNT_CONNECT;
  outcome.timedOut = code == CURLE_OPERATION_TIMEDOUT;
  outcome.streamed = transfer.streaming;
  outcome.errorBody = std::move(transfer.errorBody);
  return outcome;
}

namespace {

size_t OnSmallBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t length = size * count;
  if (body->size() < (1u << 20)) body->append(data, length);
  return length;
}

}  // namespace

Result<ModelPostOutcome> GetFromModel(const std::string& url, const std::vector<std::string>& headers,
                                      long timeoutSeconds) {
  InitialiseCurl();
  CURL* handle = curl_easy_init();
  if (!handle) return Fail("failed to create HTTP client");
  curl_slist* list = nullptr;
  for (const auto& header : headers) list = curl_slist_append(list, header.c_str());
  std::string body;
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnSmallBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  CURLcode code = curl_easy_perform(handle);
  ModelPostOutcome outcome;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(handle);
  outcome.sent = code == CURLE_OK;
  if (!outcome.sent) outcome.transportError = curl_easy_strerror(code);
  outcome.refused = code == CURLE_COULDNT_CONNECT;
  outcome.timedOut = code == CURLE_OPERATION_TIMEDOUT;
  outcome.errorBody = std::move(body);
  return outcome;
}

}  // namespace zelk::infrastructure::external
