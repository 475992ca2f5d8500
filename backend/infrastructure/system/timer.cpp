/*
 * Supplies the current time through the ITimer interface by returning Timestamp::Now on each call.
 */
#include "backend/infrastructure/system/system_services.h"

namespace zelk::infrastructure::system {
namespace {
class Timer final : public domain::system::ITimer {
 public:
  domain::models::Timestamp Now() override { return domain::models::Timestamp::Now(); }
};
}  // namespace

std::shared_ptr<domain::system::ITimer> NewTimer() { return std::make_shared<Timer>(); }

}  // namespace zelk::infrastructure::system
