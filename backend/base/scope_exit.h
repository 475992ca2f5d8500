#pragma once

#include <utility>

namespace zelk {

// Runs a function when the scope it was made in ends, however it ends.
template <class F>
class ScopeExit {
 public:
  explicit ScopeExit(F run) : run_(std::move(run)) {}
  ~ScopeExit() { run_(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F run_;
};

}  // namespace zelk
