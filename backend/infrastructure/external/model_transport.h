#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/base/error.h"

namespace zelk::infrastructure::external {

// One POST to a language model's server whose successful answer is read as a
// stream. Shared by the Messages API client and the chat-completions client.
struct ModelPost {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  // The headers hold an API key: it goes only over https, or over plain
  // http to this computer, checked on the address as curl reads it and again
  // on the address actually connected.
  bool carriesKey = false;
  std::string body;
  // The whole request's limit in seconds; 0 for none (a long answer may take
  // minutes, a stalled stream is cut after ten minutes without a byte).
  long timeoutSeconds = 0;
  // Receives the body of a 200 answer as it arrives; a failure ends the
  // transfer. Without it every answer's body is kept in `errorBody`.
  std::function<Status(std::string_view)> onStream;
  // A GET sends no body (the models a server offers).
  enum class Method { Post, Get } method = Method::Post;
};

struct ModelPostOutcome {
  bool sent = false;          // the transfer completed without a transport error
  std::string transportError; // curl's words when it did not
  bool refused = false;       // nothing listens at the address
  bool timedOut = false;      // the time limit ended it
  long status = 0;            // the HTTP status, 0 without an answer
  bool streamed = false;      // the body went to onStream (status 200)
  std::string errorBody;      // the body of any other status (first MiB)
};

// Performs the POST. Fails when no HTTP client can be made, or when the
// address is not one the key may be sent to.
[[nodiscard]] Result<ModelPostOutcome> PostToModel(const ModelPost& post);

// One GET of a small JSON answer (the models a server offers), under the same
// rules for the key as a POST: the body of any status in `errorBody` (first
// MiB), nothing streamed.
[[nodiscard]] Result<ModelPostOutcome> GetFromModel(const std::string& url, const std::vector<std::string>& headers,
                                                    bool carriesKey, long timeoutSeconds);

namespace testing {
// Connects the following requests for "HOST:PORT" to "ADDRESS:PORT" instead
// ("localhost:8080:0.0.0.0:8080"), as a resolver answering with another
// address would; empty to stop.
void ConnectModelRequestsTo(const std::string& mapping);
}  // namespace testing

}  // namespace zelk::infrastructure::external
