#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "backend/base/error_codes.h"

namespace zelk {

// A named value of an error (a host, a port, a path, a status) that the page
// puts into its explanation, in the user's language.
struct ErrorValue {
  std::string name;
  std::variant<std::string, int64_t> value;
  friend bool operator==(const ErrorValue&, const ErrorValue&) = default;
};
using ErrorValues = std::vector<ErrorValue>;

// An error value: its full text (outermost context first), the stable code of
// the fault when it is one the program knows (set where it is detected), its
// named values and, when it wraps, the error it wraps. Copies share identity,
// so a sentinel can be recognised with Is() however deeply it has been wrapped,
// and a code stays readable through every wrapping.
class Error {
 public:
  Error();
  explicit Error(std::string text);
  Error(ErrorCode code, std::string text, ErrorValues values = {});

  // The full text, "context: cause text" for a wrapped error.
  [[nodiscard]] const std::string& Text() const;
  // The code of this error or, when it has none, of the nearest error it
  // wraps that has one; empty when none has.
  [[nodiscard]] std::string_view Code() const;
  // The named values belonging to Code().
  [[nodiscard]] const ErrorValues& Values() const;
  // The wrapped error, or an empty Error when this one wraps nothing.
  [[nodiscard]] Error Cause() const;
  [[nodiscard]] bool HasCause() const;

  // True when both values are the same error (not merely the same text).
  [[nodiscard]] bool SameAs(const Error& other) const { return impl_ == other.impl_; }

  friend Error Wrap(std::string_view context, const Error& cause);
  friend Error WrapCoded(ErrorCode code, std::string_view context, const Error& cause, ErrorValues values);
  friend Error Named(ErrorCode code, const Error& cause, ErrorValues values);

 private:
  struct Impl {
    std::string text;
    std::shared_ptr<const Impl> cause;
    std::string_view code;
    ErrorValues values;
  };
  explicit Error(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  const Impl* coded() const;
  std::shared_ptr<const Impl> impl_;
};

// "context: cause text", keeping the cause findable by Is() and its code.
[[nodiscard]] Error Wrap(std::string_view context, const Error& cause);
// The same, naming the fault where the wrapping layer knows what it is (an
// outside program's "exec: not found" becomes "ffmpeg.missing").
[[nodiscard]] Error WrapCoded(ErrorCode code, std::string_view context, const Error& cause, ErrorValues values = {});

// The same error with its text unchanged, named by a code (for a fault only
// the caller can recognise, such as a failure of a check it ran).
[[nodiscard]] Error Named(ErrorCode code, const Error& cause, ErrorValues values = {});

// True when err is target or wraps it at any depth.
[[nodiscard]] bool Is(const Error& err, const Error& target);

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// Shorthands for returning failures.
inline std::unexpected<Error> Fail(std::string text) { return std::unexpected(Error(std::move(text))); }
inline std::unexpected<Error> Fail(ErrorCode code, std::string text, ErrorValues values = {}) {
  return std::unexpected(Error(code, std::move(text), std::move(values)));
}
inline std::unexpected<Error> Fail(Error err) { return std::unexpected(std::move(err)); }
inline std::unexpected<Error> FailWrap(std::string_view context, const Error& cause) {
  return std::unexpected(Wrap(context, cause));
}
inline std::unexpected<Error> FailWrap(ErrorCode code, std::string_view context, const Error& cause) {
  return std::unexpected(WrapCoded(code, context, cause));
}
inline Status Ok() { return {}; }

namespace detail {
// The value a ZELK_TRY expression yields: nothing for a Status.
template <class T>
T TakeValue(std::expected<T, Error>&& result) {
  return std::move(*result);
}
inline void TakeValue(Status&&) {}
}  // namespace detail

}  // namespace zelk

// Propagates a failed Status or Result from an expression, unchanged, and
// otherwise yields its value: `auto timeline = ZELK_TRY(repository.Load());`.
// A statement-expression (a GNU extension both g++ and clang take) is the one
// way to return from the enclosing function inside an expression.
#define ZELK_TRY(expr)                                                                     \
  ({                                                                                       \
    auto zelk_try_result_ = (expr);                                                        \
    if (!zelk_try_result_) return std::unexpected(std::move(zelk_try_result_).error());    \
    ::zelk::detail::TakeValue(std::move(zelk_try_result_));                                \
  })

// The same, wrapping a failure with the context first, as FailWrap does:
// `auto bytes = ZELK_TRY_WRAP(ReadWholeFile(path), "failed to read " + path);`
// gives "failed to read <path>: <cause>", its code, values and identity kept.
// A code before the context names the fault where this layer knows what it
// is, as WrapCoded does: `ZELK_TRY_WRAP(Save(document), codes::X, "...")`.
// The context is evaluated only when the expression fails.
#define ZELK_TRY_WRAP(expr, ...)                                                           \
  ({                                                                                       \
    auto zelk_try_result_ = (expr);                                                        \
    if (!zelk_try_result_) return ::zelk::FailWrap(__VA_ARGS__, zelk_try_result_.error()); \
    ::zelk::detail::TakeValue(std::move(zelk_try_result_));                                \
  })
