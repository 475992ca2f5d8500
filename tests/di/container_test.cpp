/*
 * Tests for the dependency scope container, where a registered factory creates an instance on
 * first request and later requests get that same shared pointer. The session test builds the real
 * chain of base, app and session scopes and checks which services are made per session and which
 * are shared from the app scope.
 */
#include "backend/di/container.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "backend/di/setup.h"
#include "backend/domain/ports/app_settings_repository.h"
#include "backend/domain/ports/event_emitter.h"
#include "backend/usecase/project_get.h"

namespace zelk::di {
namespace {

// Counts constructions in a process-wide atomic, so the concurrency test can tell how many times
// the factory built one.
struct Counted {
  static inline std::atomic<int> made{0};
  Counted() { ++made; }
};

TEST(ContainerTest, EachInstanceIsCreatedOnceEvenUnderConcurrentFirstRequests) {
  auto root = Scope::NewRoot();
  root->Register<Counted>("Counted", [](Scope&) -> Result<std::shared_ptr<Counted>> {
    // The delay widens the window in which all eight threads find no instance yet. If first
    // creation were not serialised, the factory would run more than once and made would exceed 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::make_shared<Counted>();
  });
  auto child = root->NewChild("app");
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<Counted>> got(8);
  for (int i = 0; i < 8; ++i) {
    // Each thread writes only its own slot of got, so the vector needs no lock.
    threads.emplace_back([&, i] { got[i] = *child->Resolve<Counted>(); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Counted::made.load(), 1);
  for (const auto& instance : got) EXPECT_EQ(instance, got[0]);
}

TEST(ContainerTest, MissingRegistrationIsAnError) {
  auto root = Scope::NewRoot();
  EXPECT_FALSE(root->Resolve<Counted>());
}

TEST(ContainerTest, SessionScopesAreFreshWhileApplicationServicesStay) {
  auto base = SetupBaseContainer(nullptr);
  auto app = SetupAppScope(base);
  auto first = SetupSessionScope(app, {"one"});
  auto second = SetupSessionScope(app, {"two"});
  auto getA = *first->Resolve<usecase::ProjectGet>();
  // Within one session, the use case is created once and then reused.
  EXPECT_EQ(getA, *first->Resolve<usecase::ProjectGet>());
  // A second session under the same app scope gets its own use case.
  EXPECT_NE(getA, *second->Resolve<usecase::ProjectGet>());
  EXPECT_EQ(*first->Resolve<domain::repository::AppSettingsRepository>(),
            *second->Resolve<domain::repository::AppSettingsRepository>());
  EXPECT_EQ(*first->Resolve<domain::system::IEventEmitter>(),
            *app->Resolve<domain::system::IEventEmitter>());
  // Each session scope resolves the session data it was built with.
  EXPECT_EQ((*second->Resolve<domain::models::SessionData>())->uuid, "two");
}

}  // namespace
}  // namespace zelk::di
