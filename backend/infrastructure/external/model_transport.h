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
  std::string body;
  // The whole request's limit in seconds; 0 for none (a long answer may take
  // minutes, a stalled stream is cut after ten minutes without a byte).
  long timeoutSeconds = 0;
  // Receives the body of a 200 answer as it arrives; a failure ends the transfer.
  std::function<Status(std::string_view)> onStream;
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

// Performs the POST. Fails only when no HTTP client can be made.
[[nodiscard]] Result<ModelPostOutcome> PostToModel(const ModelPost& post);

// One GET of a small JSON answer (the models a server offers): the body of
// any status in `errorBody` (first MiB), nothing streamed.
[[nodiscard]] Result<ModelPostOutcome> GetFromModel(const std::string& url, const std::vector<std::string>& headers,
                                                    long timeoutSeconds);

}  // namespace zelk::infrastructure::external
