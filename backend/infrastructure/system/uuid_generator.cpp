/*
 * Generates version 1 (time-based) UUIDs from three parts. The timestamp counts 100-nanosecond
 * intervals since the Gregorian epoch, and a 14-bit clock sequence is seeded randomly on first
 * use. The node is the first qualifying hardware address, or six random bytes when there is none.
 * A mutex guards this shared state, so concurrent calls keep the clock sequence and the last
 * timestamp consistent.
 */
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <mutex>

#include "backend/infrastructure/system/system_services.h"

namespace zelk::infrastructure::system {
namespace {

// 100-nanosecond intervals between 1582-10-15 and 1970-01-01.
constexpr uint64_t kGregorianOffset = 0x01B21DD213814000ULL;

// Takes the first link-layer (AF_PACKET) interface that is not loopback and has a non-zero address
// of at least six bytes. Returns false when getifaddrs fails or no interface qualifies.
bool HardwareNode(uint8_t node[6]) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    if (link->sll_halen < 6) continue;
    bool zero = true;
    for (int i = 0; i < 6; ++i) zero = zero && link->sll_addr[i] == 0;
    if (zero) continue;
    for (int i = 0; i < 6; ++i) node[i] = link->sll_addr[i];
    found = true;
  }
  freeifaddrs(list);
  return found;
}

class UuidGenerator final : public domain::system::IUuidGenerator {
 public:
  Result<std::string> Generate() override {
    std::lock_guard lock(mutex_);
    if (!initialised_) {
      uint8_t random[2];
      if (RAND_bytes(random, 2) != 1) return FailWrap("UUIDの生成に失敗しました", Error("random source failed"));
      clockSequence_ = static_cast<uint16_t>(((random[0] << 8) | random[1]) & 0x3FFF);
      if (!HardwareNode(node_)) {
        if (RAND_bytes(node_, 6) != 1) return FailWrap("UUIDの生成に失敗しました", Error("random source failed"));
        node_[0] |= 0x01;  // multicast bit marks a random node
      }
      initialised_ = true;
    }
    auto now = std::chrono::system_clock::now().time_since_epoch();
    uint64_t timestamp =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100) + kGregorianOffset;
    // A timestamp that did not advance (two calls in one 100 ns tick, or the clock moving back)
    // bumps the clock sequence within 14 bits, e.g. 0x3FFF wraps to 0, so consecutive UUIDs
    // differ.
    if (timestamp <= lastTimestamp_) clockSequence_ = static_cast<uint16_t>((clockSequence_ + 1) & 0x3FFF);
    lastTimestamp_ = timestamp;
    uint32_t timeLow = static_cast<uint32_t>(timestamp & 0xFFFFFFFF);
    uint16_t timeMid = static_cast<uint16_t>((timestamp >> 32) & 0xFFFF);
    // The top four bits of time-high carry version 1, and the top two bits of clockHigh, set to
    // 10, mark the RFC 4122 variant.
    uint16_t timeHigh = static_cast<uint16_t>(((timestamp >> 48) & 0x0FFF) | 0x1000);
    uint8_t clockHigh = static_cast<uint8_t>(((clockSequence_ >> 8) & 0x3F) | 0x80);
    uint8_t clockLow = static_cast<uint8_t>(clockSequence_ & 0xFF);
    char text[37];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", timeLow, timeMid, timeHigh,
                  clockHigh, clockLow, node_[0], node_[1], node_[2], node_[3], node_[4], node_[5]);
    return std::string(text);
  }

 private:
  std::mutex mutex_;
  bool initialised_ = false;
  uint16_t clockSequence_ = 0;
  uint64_t lastTimestamp_ = 0;
  uint8_t node_[6] = {};
};

}  // namespace

std::shared_ptr<domain::system::IUuidGenerator> NewUuidGenerator() { return std::make_shared<UuidGenerator>(); }

}  // namespace zelk::infrastructure::system
