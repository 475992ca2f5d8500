#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace zelk {

// An error value: its full text (outermost context first) and, when it wraps,
// the error it wraps. Copies share identity, so a sentinel can be recognised
// with Is() however deeply it has been wrapped.
class Error {
 public:
  Error();
  explicit Error(std::string text);

  // The full text, "context: cause text" for a wrapped error.
  [[nodiscard]] const std::string& Text() const;
  // The wrapped error, or an empty Error when this one wraps nothing.
  [[nodiscard]] Error Cause() const;
  [[nodiscard]] bool HasCause() const;

  // True when both values are the same error (not merely the same text).
  [[nodiscard]] bool SameAs(const Error& other) const { return impl_ == other.impl_; }

  friend Error Wrap(std::string_view context, const Error& cause);

 private:
  struct Impl {
    std::string text;
    std::shared_ptr<const Impl> cause;
  };
  explicit Error(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// "context: cause text", keeping the cause findable by Is().
[[nodiscard]] Error Wrap(std::string_view context, const Error& cause);

// True when err is target or wraps it at any depth.
[[nodiscard]] bool Is(const Error& err, const Error& target);

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// Shorthands for returning failures.
inline std::unexpected<Error> Fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> Fail(Error err) { return std::unexpected(std::move(err)); }
inline std::unexpected<Error> FailWrap(std::string_view context, const Error& cause) {
  return std::unexpected(Wrap(context, cause));
}
inline Status Ok() { return {}; }

}  // namespace zelk

// Propagates a failed Status or Result from an expression, unchanged.
#define ZELK_TRY(expr)                                              \
  do {                                                              \
    auto zelk_try_result_ = (expr);                                 \
    if (!zelk_try_result_) return std::unexpected(zelk_try_result_.error()); \
  } while (0)
