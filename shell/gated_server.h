#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>

#include "shell/connection_gate.h"

namespace zelk::shell {

// The HTTP server of the bridge. The library accepts connections; instead of
// giving each one a worker for as long as it stays open, every connection
// waits in a ConnectionGate until a whole request head has arrived, is served
// one request on a worker, and goes back to the gate to wait for the next.
// A worker is thus only ever busy with a request that has fully begun.
// Answers of status 400 and above close their connection, so that the unread
// rest of a refused body is never taken for another request.
class GatedServer : public httplib::Server {
 public:
  GatedServer();
  ~GatedServer() override;

  // Starts the gate and the workers; call before listening.
  [[nodiscard]] Status StartGate(ConnectionGate::Limits limits, size_t workers);
  // Closes the waiting connections and ends the workers once their requests
  // are done; call after the library's own stop().
  void StopGate();

  static constexpr size_t kDefaultWorkers = 96;

 private:
  bool process_and_close_socket(socket_t socket) override;
  void serve(int socket, size_t headBytes);

  std::unique_ptr<ConnectionGate> gate_;
  std::unique_ptr<httplib::ThreadPool> workers_;
  std::atomic<bool> stopping_{false};
};

}  // namespace zelk::shell
