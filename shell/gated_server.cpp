/*
 * Serves httplib requests on its own worker pool, while connections wait in a ConnectionGate
 * between requests. The library runs process_and_close_socket for each accepted socket, and it
 * only admits the socket to the gate. When the gate reports a complete head, serve reads exactly
 * those bytes and replays them through RequestStream to the library's request processing. It then
 * hands the socket back to the gate as kept alive or closing. The post-routing handler sets a
 * thread-local flag that serve reads on the same thread to choose between the two.
 */
#include "shell/gated_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace zelk::shell {
namespace {

// Whether the answer just written lets its connection serve another request.
// Set by the post-routing handler, which runs on the serving thread for every
// answer; anything it did not see closes the connection.
thread_local bool t_keepAlive = false;

// A timeout split into seconds and microseconds becomes poll milliseconds: 5 s and 0 µs give 5000.
int Milliseconds(time_t seconds, time_t microseconds) {
  return static_cast<int>(seconds * 1000 + microseconds / 1000);
}

bool WaitFor(int socket, short events, int milliseconds) {
  pollfd descriptor{socket, events, 0};
  for (;;) {
    const int ready = ::poll(&descriptor, 1, milliseconds);
    if (ready < 0 && errno == EINTR) continue;
    // A hang-up or error also counts as ready, so the following recv or send reports it at once
    // instead of waiting out the timeout. A timeout gives false.
    return ready > 0 && (descriptor.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

std::string AddressText(const sockaddr_storage& address, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  port = 0;
  if (address.ss_family == AF_INET) {
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text);
    port = ntohs(ipv4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text);
    port = ntohs(ipv6->sin6_port);
  }
  return text;
}

// One request's connection as the library reads it: the head the gate has
// seen comes from memory, everything after it straight from the socket, so
// nothing past the request is ever read.
class RequestStream final : public httplib::Stream {
 public:
  RequestStream(int socket, std::string head, int readMilliseconds, int writeMilliseconds)
      : socket_(socket), head_(std::move(head)), read_(readMilliseconds), write_(writeMilliseconds) {}

  bool is_readable() const override { return offset_ < head_.size() || WaitFor(socket_, POLLIN, read_); }
  bool is_writable() const override { return WaitFor(socket_, POLLOUT, write_); }

  ssize_t read(char* destination, size_t size) override {
    if (offset_ < head_.size()) {
      const size_t count = std::min(size, head_.size() - offset_);
      std::memcpy(destination, head_.data() + offset_, count);
      offset_ += count;
      return static_cast<ssize_t>(count);
    }
    // A body that stops arriving makes read fail after the read timeout, which gives the worker
    // back.
    if (!WaitFor(socket_, POLLIN, read_)) return -1;
    for (;;) {
      const ssize_t count = ::recv(socket_, destination, size, 0);
      if (count < 0 && errno == EINTR) continue;
      return count;
    }
  }

  ssize_t write(const char* source, size_t size) override {
    if (!WaitFor(socket_, POLLOUT, write_)) return -1;
    for (;;) {
      const ssize_t count = ::send(socket_, source, size, MSG_NOSIGNAL);
      if (count < 0 && errno == EINTR) continue;
      return count;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip = ::getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? AddressText(address, port) : "";
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip = ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? AddressText(address, port) : "";
  }

  socket_t socket() const override { return socket_; }

 private:
  int socket_;
  std::string head_;
  size_t offset_ = 0;
  int read_;
  int write_;
};

// Reads exactly `size` bytes that are known to be waiting in the socket.
bool ReadHead(int socket, std::string& head, size_t size) {
  head.resize(size);
  size_t done = 0;
  while (done < size) {
    const ssize_t count = ::recv(socket, head.data() + done, size - done, MSG_DONTWAIT);
    if (count < 0 && errno == EINTR) continue;
    // A zero (peer closed) or an error before `size` bytes fails the read. The gate only peeked
    // these bytes, so a shortfall means the connection went away.
    if (count <= 0) return false;
    done += static_cast<size_t>(count);
  }
  return true;
}

}  // namespace

GatedServer::GatedServer() {
  set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    // Any answer of 400 or above, or one already marked close, ends keep-alive. The header is
    // added when it is missing, so that the client knows too.
    t_keepAlive = response.status < 400 && response.get_header_value("Connection") != "close";
    if (!t_keepAlive && !response.has_header("Connection")) response.set_header("Connection", "close");
  });
}

GatedServer::~GatedServer() { StopGate(); }

Status GatedServer::StartGate(ConnectionGate::Limits limits, size_t workers) {
  workers_ = std::make_unique<httplib::ThreadPool>(workers);
  gate_ = ZELK_TRY(ConnectionGate::Start(limits, [this](int socket, size_t headBytes) {
    workers_->enqueue([this, socket, headBytes] { serve(socket, headBytes); });
  }));
  // The library's own pool only hands accepted connections to the gate.
  new_task_queue = [] { return new httplib::ThreadPool(2); };
  return Ok();
}

void GatedServer::StopGate() {
  // The exchange makes StopGate run once, whether from the destructor or a caller. The gate stops
  // before the workers, so its thread hands no more sockets to the pool.
  if (stopping_.exchange(true)) return;
  if (gate_) gate_->Stop();
  if (workers_) workers_->shutdown();
}

bool GatedServer::process_and_close_socket(socket_t socket) {
  if (stopping_ || !gate_) {
    ::close(socket);
    return false;
  }
  gate_->Admit(socket, ConnectionGate::Arrival::New);
  return true;
}

void GatedServer::serve(int socket, size_t headBytes) {
  std::string head;
  if (!ReadHead(socket, head, headBytes)) {
    ::close(socket);
    return;
  }
  RequestStream stream(socket, std::move(head), Milliseconds(read_timeout_sec_, read_timeout_usec_),
                       Milliseconds(write_timeout_sec_, write_timeout_usec_));
  bool closed = false;
  // Cleared before each request, so an answer the post-routing handler never saw leaves it false
  // and the connection closes.
  t_keepAlive = false;
  const bool answered = process_request(stream, /*close_connection=*/false, closed, nullptr);
  const bool again = answered && !closed && t_keepAlive && !stopping_;
  // Either way the socket goes back to the gate. Closing shuts it for writing and drains what the
  // client still sends, so the answer is not cut off.
  gate_->Admit(socket, again ? ConnectionGate::Arrival::KeptAlive : ConnectionGate::Arrival::Closing);
}

}  // namespace zelk::shell
