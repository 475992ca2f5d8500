#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "backend/base/error.h"

namespace zelk::shell {

// Holds the bridge's connections while they wait for a request: freshly
// accepted ones, and kept-alive ones between two requests. A connection is
// handed to a worker only once its whole request head has arrived, so a
// client that sends its head slowly, or opens connections and sends nothing,
// costs a file descriptor and never a worker. The head must arrive within a
// deadline; beyond the limits on waiting connections (in all, and per peer
// address) the oldest waiting ones are closed first, since a live page sends
// its request at once.
class ConnectionGate {
 public:
  struct Limits {
    // From a new connection's accept, or a kept-alive one's first byte, to
    // the end of its request head.
    std::chrono::milliseconds headDeadline{5000};
    // How long a kept-alive connection may wait for its next request.
    std::chrono::milliseconds idleDeadline{30000};
    size_t maxWaiting = 512;
    size_t maxWaitingPerPeer = 256;
    // A head longer than this is refused (431) and its connection closed.
    size_t maxHeadBytes = 64 * 1024;
    // How long a closing connection's remaining input is drained.
    std::chrono::milliseconds lingerDeadline{2000};
  };

  // New: just accepted. KeptAlive: served, waiting for its next request.
  // Closing: answered for the last time and shut for writing; what the
  // client still sends is read and dropped until it closes too (or a short
  // while passed), so that the answer is not cut off by a reset.
  enum class Arrival { New, KeptAlive, Closing };

  // Receives a connection whose request head (headBytes long, still unread
  // in the socket) is complete. It owns the socket from then on.
  using ReadyHandler = std::function<void(int socket, size_t headBytes)>;

  [[nodiscard]] static Result<std::unique_ptr<ConnectionGate>> Start(Limits limits, ReadyHandler ready);
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Takes a connection to wait for its next request head. After Stop the
  // connection is closed at once.
  void Admit(int socket, Arrival arrival);
  // Closes every waiting connection and ends the waiting thread.
  void Stop();

 private:
  ConnectionGate() = default;
  struct State;
  std::unique_ptr<State> state_;
};

// The length of the request head at the start of `bytes` (through its empty
// line), or 0 while it is incomplete.
size_t RequestHeadLength(const char* bytes, size_t size);

}  // namespace zelk::shell
