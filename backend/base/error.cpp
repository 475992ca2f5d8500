/*
 * Implements Error as a chain of immutable shared records, each holding its text, an optional code
 * with values, and the record it wraps. Wrapping makes a new outer record pointing at the inner
 * one, so the identity, codes and values of inner errors stay reachable by walking the chain.
 */
#include "backend/base/error.h"

namespace zelk {

// Each public constructor allocates its own record, so two errors with equal text are still
// different for SameAs and Is.
Error::Error() : impl_(std::make_shared<const Impl>()) {}

Error::Error(std::string text) : impl_(std::make_shared<const Impl>(Impl{std::move(text), nullptr, {}, {}})) {}

Error::Error(ErrorCode code, std::string text, ErrorValues values)
    : impl_(std::make_shared<const Impl>(Impl{std::move(text), nullptr, code.name, std::move(values)})) {}

const std::string& Error::Text() const { return impl_->text; }

const Error::Impl* Error::coded() const {
  // Walks from the outermost record inward to the first one with a code: Wrap adds none, so Code()
  // reads through it, while a WrapCoded code on an outer record wins over inner ones.
  for (const Impl* current = impl_.get(); current; current = current->cause.get()) {
    if (!current->code.empty()) return current;
  }
  return nullptr;
}

std::string_view Error::Code() const {
  const Impl* found = coded();
  return found ? found->code : std::string_view();
}

const ErrorValues& Error::Values() const {
  static const ErrorValues none;
  const Impl* found = coded();
  return found ? found->values : none;
}

// The wrapped record is shared rather than copied, which keeps SameAs true for it; with no cause a
// new empty Error is answered.
Error Error::Cause() const { return impl_->cause ? Error(impl_->cause) : Error(); }

bool Error::HasCause() const { return impl_->cause != nullptr; }

namespace {
std::string Joined(std::string_view context, const std::string& cause) {
  std::string text;
  text.reserve(context.size() + 2 + cause.size());
  text.append(context);
  text.append(": ");
  text.append(cause);
  return text;
}
}  // namespace

Error Wrap(std::string_view context, const Error& cause) {
  return Error(std::make_shared<const Error::Impl>(Error::Impl{Joined(context, cause.Text()), cause.impl_, {}, {}}));
}

Error WrapCoded(ErrorCode code, std::string_view context, const Error& cause, ErrorValues values) {
  return Error(std::make_shared<const Error::Impl>(
      Error::Impl{Joined(context, cause.Text()), cause.impl_, code.name, std::move(values)}));
}

Error Named(ErrorCode code, const Error& cause, ErrorValues values) {
  return Error(
      std::make_shared<const Error::Impl>(Error::Impl{cause.Text(), cause.impl_, code.name, std::move(values)}));
}

bool Is(const Error& err, const Error& target) {
  for (Error current = err;; current = current.Cause()) {
    if (current.SameAs(target)) return true;
    if (!current.HasCause()) return false;
  }
}

}  // namespace zelk
