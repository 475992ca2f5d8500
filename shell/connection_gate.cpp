#include "shell/connection_gate.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace zelk::shell {
namespace {

using Clock = std::chrono::steady_clock;

std::string PeerAddress(int socket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "";
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&address)->sin_addr, text, sizeof text);
  } else if (address.ss_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&address)->sin6_addr, text, sizeof text);
  }
  return text;
}

void CloseConnection(int socket) {
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
}

void AnswerAndClose(int socket, const char* answer) {
  (void)::send(socket, answer, std::strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
  CloseConnection(socket);
}

}  // namespace

size_t RequestHeadLength(const char* bytes, size_t size) {
  // Lines may end in CRLF or, from lenient clients, in LF alone.
  for (size_t i = 0; i + 1 < size; ++i) {
    if (bytes[i] != '\n') continue;
    if (bytes[i + 1] == '\n') return i + 2;
    if (bytes[i + 1] == '\r' && i + 2 < size && bytes[i + 2] == '\n') return i + 3;
  }
  return 0;
}

struct ConnectionGate::State {
  Limits limits;
  ReadyHandler ready;
  int epoll = -1;
  int wake = -1;
  std::thread thread;

  struct Waiting {
    std::string peer;
    uint64_t order = 0;
    Clock::time_point deadline;
    bool started = false;  // a byte of the head has arrived
    bool closing = false;  // only drained until it closes
    size_t drained = 0;
  };
  std::mutex mutex;
  bool stopped = false;
  uint64_t nextOrder = 0;
  std::unordered_map<int, Waiting> waiting;
  std::map<uint64_t, int> byAge;
  std::unordered_map<std::string, std::map<uint64_t, int>> byPeer;

  // Under mutex.
  void forget(int socket) {
    auto found = waiting.find(socket);
    if (found == waiting.end()) return;
    byAge.erase(found->second.order);
    auto peer = byPeer.find(found->second.peer);
    if (peer != byPeer.end()) {
      peer->second.erase(found->second.order);
      if (peer->second.empty()) byPeer.erase(peer);
    }
    ::epoll_ctl(epoll, EPOLL_CTL_DEL, socket, nullptr);
    waiting.erase(found);
  }

  // Under mutex.
  void drop(int socket) {
    forget(socket);
    CloseConnection(socket);
  }

  void admit(int socket, Arrival arrival) {
    std::lock_guard lock(mutex);
    if (stopped) {
      CloseConnection(socket);
      return;
    }
    Waiting entry;
    entry.peer = PeerAddress(socket);
    entry.order = nextOrder++;
    entry.deadline = Clock::now() + (arrival == Arrival::New       ? limits.headDeadline
                                     : arrival == Arrival::Closing ? limits.lingerDeadline
                                                                   : limits.idleDeadline);
    entry.started = arrival == Arrival::New;
    entry.closing = arrival == Arrival::Closing;
    if (entry.closing) ::shutdown(socket, SHUT_WR);
    // Make room: the oldest waiting connection of this peer, then the
    // oldest of all, give way to the newest.
    for (auto mine = byPeer.find(entry.peer); mine != byPeer.end() && mine->second.size() >= limits.maxWaitingPerPeer;
         mine = byPeer.find(entry.peer)) {
      drop(mine->second.begin()->second);
    }
    while (!byAge.empty() && byAge.size() >= limits.maxWaiting) drop(byAge.begin()->second);
    epoll_event event{};
    // Edge-triggered: every new piece of the head wakes the gate once, while
    // the bytes already looked at stay unread in the socket.
    event.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    event.data.fd = socket;
    byPeer[entry.peer].emplace(entry.order, socket);
    byAge.emplace(entry.order, socket);
    waiting.emplace(socket, entry);
    if (::epoll_ctl(epoll, EPOLL_CTL_ADD, socket, &event) != 0) drop(socket);
  }

  // Looks at what has arrived on a waiting connection; answers the socket to
  // hand on with its head length when the head is complete.
  std::optional<std::pair<int, size_t>> inspect(int socket, std::vector<char>& buffer) {
    std::lock_guard lock(mutex);
    auto found = waiting.find(socket);
    if (found == waiting.end()) return std::nullopt;
    if (found->second.closing) {
      drain(socket, buffer);
      return std::nullopt;
    }
    const ssize_t count = ::recv(socket, buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      drop(socket);
      return std::nullopt;
    }
    if (count < 0) return std::nullopt;
    if (!found->second.started) {
      found->second.started = true;
      found->second.deadline = Clock::now() + limits.headDeadline;
    }
    const size_t head = RequestHeadLength(buffer.data(), static_cast<size_t>(count));
    if (head > 0) {
      forget(socket);
      return std::make_pair(socket, head);
    }
    if (static_cast<size_t>(count) > limits.maxHeadBytes) {
      forget(socket);
      AnswerAndClose(socket,
                     "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    }
    return std::nullopt;
  }

  // Under mutex: reads and drops what a closing connection sent, and closes
  // it once the client has closed its side.
  void drain(int socket, std::vector<char>& buffer) {
    // A client that goes on sending a large body is cut off after a few
    // megabytes: draining it must not keep the gate from the others.
    constexpr size_t kMaxDrained = 4u << 20;
    for (;;) {
      const ssize_t count = ::recv(socket, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (count > 0) {
        auto& entry = waiting[socket];
        entry.drained += static_cast<size_t>(count);
        if (entry.drained > kMaxDrained) break;
        continue;
      }
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      break;
    }
    drop(socket);
  }

  void closeOverdue() {
    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    std::vector<int> overdue;
    for (const auto& [socket, entry] : waiting) {
      if (entry.deadline <= now) overdue.push_back(socket);
    }
    for (int socket : overdue) {
      const auto entry = waiting[socket];
      forget(socket);
      // A head that began and did not end is told why; an idle or closing
      // connection is simply closed, as keep-alive allows.
      if (entry.started && !entry.closing) {
        AnswerAndClose(socket, "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
      } else {
        CloseConnection(socket);
      }
    }
  }

  void run() {
    std::vector<char> buffer(limits.maxHeadBytes + 1);
    epoll_event events[64];
    for (;;) {
      const int count = ::epoll_wait(epoll, events, 64, 100);
      {
        std::lock_guard lock(mutex);
        if (stopped) return;
      }
      for (int i = 0; i < count; ++i) {
        if (events[i].data.fd == wake) continue;
        if (auto complete = inspect(events[i].data.fd, buffer)) ready(complete->first, complete->second);
      }
      closeOverdue();
    }
  }
};

Result<std::unique_ptr<ConnectionGate>> ConnectionGate::Start(Limits limits, ReadyHandler ready) {
  std::unique_ptr<ConnectionGate> gate(new ConnectionGate());
  gate->state_ = std::make_unique<State>();
  State& state = *gate->state_;
  state.limits = limits;
  state.ready = std::move(ready);
  state.epoll = ::epoll_create1(EPOLL_CLOEXEC);
  if (state.epoll < 0) return Fail(std::string("epoll: ") + std::strerror(errno));
  state.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state.wake < 0) return Fail(std::string("eventfd: ") + std::strerror(errno));
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = state.wake;
  ::epoll_ctl(state.epoll, EPOLL_CTL_ADD, state.wake, &event);
  state.thread = std::thread([&state] { state.run(); });
  return gate;
}

ConnectionGate::~ConnectionGate() {
  Stop();
  if (state_) {
    if (state_->epoll >= 0) ::close(state_->epoll);
    if (state_->wake >= 0) ::close(state_->wake);
  }
}

void ConnectionGate::Admit(int socket, Arrival arrival) { state_->admit(socket, arrival); }

void ConnectionGate::Stop() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped) return;
    state_->stopped = true;
    std::vector<int> sockets;
    for (const auto& [socket, entry] : state_->waiting) sockets.push_back(socket);
    for (int socket : sockets) state_->drop(socket);
  }
  const uint64_t one = 1;
  (void)::write(state_->wake, &one, sizeof one);
  if (state_->thread.joinable()) state_->thread.join();
}

}  // namespace zelk::shell
