#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace zelk::testing {

// A TCP listener that answers nothing: it counts the connections it gets and
// the bytes sent to it. It stands in for a proxy that must stay unused, or a
// computer that must not receive a request.
class SilentListener {
 public:
  enum class Bind { Loopback, AnyAddress };

  explicit SilentListener(Bind bind = Bind::Loopback) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(bind == Bind::Loopback ? INADDR_LOOPBACK : INADDR_ANY);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(socket_, 64);
    thread_ = std::thread([this] { serve(); });
  }
  ~SilentListener() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  int Port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Connections() const { return connections_; }
  long BytesReceived() const { return bytes_; }
  // Waits until `count` connections came and were closed by their peer, so
  // that everything they sent has been counted; false when the time passed.
  bool WaitUntilClosed(int count, std::chrono::milliseconds wait) {
    const auto until = std::chrono::steady_clock::now() + wait;
    while (closed_ < count) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  void serve() {
    int open = -1;
    while (!stop_) {
      pollfd descriptors[2] = {{socket_, POLLIN, 0}, {open, POLLIN, 0}};
      if (::poll(descriptors, open >= 0 ? 2 : 1, 20) <= 0) continue;
      if (descriptors[0].revents & POLLIN) {
        const int connection = ::accept(socket_, nullptr, nullptr);
        if (connection >= 0) {
          ++connections_;
          if (open >= 0) ::close(open);
          open = connection;
        }
      }
      if (open >= 0 && (descriptors[1].revents & (POLLIN | POLLHUP))) {
        char buffer[4096];
        const ssize_t count = ::recv(open, buffer, sizeof buffer, 0);
        if (count > 0) {
          bytes_ += count;
        } else {
          ::close(open);
          open = -1;
          ++closed_;
        }
      }
    }
    if (open >= 0) ::close(open);
  }

  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<long> bytes_{0};
  std::atomic<int> closed_{0};
  std::thread thread_;
};

}  // namespace zelk::testing
