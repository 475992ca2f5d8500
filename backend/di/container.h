#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

#include "backend/base/error.h"

namespace zelk::di {

// One scope of the service container. A registration's constructor runs at
// most once, on the first request, and its result is shared by every later
// request from this scope or its children. Lookup goes from a scope to its
// parents. Safe for concurrent use: each instance is created once even when
// several threads ask for it first at the same moment.
class Scope : public std::enable_shared_from_this<Scope> {
 public:
  static std::shared_ptr<Scope> NewRoot();
  // A child scope; creating it creates no service.
  std::shared_ptr<Scope> NewChild(std::string name);

  const std::string& Name() const { return name_; }

  // Registers the constructor of T under its display name (used in errors).
  template <class T>
  void Register(std::string displayName, std::function<Result<std::shared_ptr<T>>(Scope&)> factory) {
    auto entry = std::make_unique<Entry>();
    entry->displayName = std::move(displayName);
    entry->factory = [factory = std::move(factory)](Scope& scope) -> Result<std::shared_ptr<void>> {
      auto made = ZELK_TRY(factory(scope));
      return std::static_pointer_cast<void>(made);
    };
    std::lock_guard lock(registrationsMutex_);
    entries_[std::type_index(typeid(T))] = std::move(entry);
  }

  // Registers an existing instance.
  template <class T>
  void RegisterInstance(std::string displayName, std::shared_ptr<T> instance) {
    Register<T>(std::move(displayName), [instance](Scope&) -> Result<std::shared_ptr<T>> { return instance; });
  }

  template <class T>
  [[nodiscard]] Result<std::shared_ptr<T>> Resolve() {
    auto instance = ZELK_TRY(resolve(std::type_index(typeid(T)), typeid(T).name()));
    return std::static_pointer_cast<T>(instance);
  }

 private:
  struct Entry {
    std::string displayName;
    std::function<Result<std::shared_ptr<void>>(Scope&)> factory;
    std::shared_ptr<void> instance;
    std::mutex mutex;
  };

  Scope(std::string name, std::shared_ptr<Scope> parent) : name_(std::move(name)), parent_(std::move(parent)) {}
  Result<std::shared_ptr<void>> resolve(std::type_index type, const char* typeName);

  std::string name_;
  std::shared_ptr<Scope> parent_;
  std::mutex registrationsMutex_;
  std::map<std::type_index, std::unique_ptr<Entry>> entries_;
};

}  // namespace zelk::di
