#include "backend/base/error.h"

namespace zelk {

Error::Error() : impl_(std::make_shared<const Impl>()) {}

Error::Error(std::string text) : impl_(std::make_shared<const Impl>(Impl{std::move(text), nullptr})) {}

const std::string& Error::Text() const { return impl_->text; }

Error Error::Cause() const { return impl_->cause ? Error(impl_->cause) : Error(); }

bool Error::HasCause() const { return impl_->cause != nullptr; }

Error Wrap(std::string_view context, const Error& cause) {
  std::string text;
  text.reserve(context.size() + 2 + cause.Text().size());
  text.append(context);
  text.append(": ");
  text.append(cause.Text());
  return Error(std::make_shared<const Error::Impl>(Error::Impl{std::move(text), cause.impl_}));
}

bool Is(const Error& err, const Error& target) {
  for (Error current = err;; current = current.Cause()) {
    if (current.SameAs(target)) return true;
    if (!current.HasCause()) return false;
  }
}

}  // namespace zelk
