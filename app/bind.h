#pragma once

// Binds a method for the page from its C++ signature: the kinds of its
// arguments, how each is read from the call's JSON and how its result is
// written back all follow from the parameter and return types.
//
//   table["RenderVideo"] = Bind(app, &App::RenderVideo);
//
// A parameter type is one `Argument<T>`: std::string, a list of strings, a
// stored record (read by its field table), or `PageJson` (any object, kept as
// text). A result is `Status` ("null"), `Result<T>` or a plain T, written by
// `Reply<T>`; types of their own specialise `Reply` where the table is built.

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "backend/base/error.h"
#include "backend/base/json_writer.h"
#include "backend/domain/models/app_settings_data.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "shell/bound_method.h"

namespace zelk::binding {

// A JSON object the method takes as it came (the page's menus).
struct PageJson {
  std::string text;
};

// The records a method can take or answer, by their names in the page's
// TypeScript models and the module that declares them.
struct PageType {
  const char* name;
  const char* module;
};
template <class T>
inline constexpr PageType kRecord{nullptr, nullptr};
template <>
inline constexpr PageType kRecord<domain::models::SessionData>{"SessionData", "../models/session"};
template <>
inline constexpr PageType kRecord<domain::models::ProjectData>{"ProjectData", "../models/session"};
template <>
inline constexpr PageType kRecord<domain::models::ProjectSettingData>{"ProjectSettingData", "../models/session"};
template <>
inline constexpr PageType kRecord<domain::models::ResourcesData>{"ResourcesData", "../models/session"};
template <>
inline constexpr PageType kRecord<domain::models::Resource>{"Resource", "../models/session"};
template <>
inline constexpr PageType kRecord<domain::models::VoiceSettings>{"VoiceSettings", "../models/session"};
template <>
inline constexpr PageType kRecord<domain::models::ImageAnimationData>{"ImageAnimationData", "../models/session"};
template <>
inline constexpr PageType kRecord<domain::models::AppSettingsData>{"AppSettingsData", "../models/session"};
template <>
inline constexpr PageType kRecord<domain::models::TimelineData>{"TimelineData", "../models/timeline"};
template <>
inline constexpr PageType kRecord<domain::models::Event>{"Event", "../models/timeline"};

template <class T>
concept Record = kRecord<T>.name != nullptr;

// How an argument of type T is described and read.
template <class T>
struct Argument;

template <>
struct Argument<std::string> {
  static shell::Parameter Describe() { return {shell::ArgKind::String, "string", ""}; }
  static Result<std::string> Read(const nlohmann::json& value) { return value.get<std::string>(); }
};

template <>
struct Argument<std::vector<std::string>> {
  static shell::Parameter Describe() { return {shell::ArgKind::StringList, "string[]", ""}; }
  static Result<std::vector<std::string>> Read(const nlohmann::json& value) {
    return value.get<std::vector<std::string>>();
  }
};

template <>
struct Argument<PageJson> {
  static shell::Parameter Describe() { return {shell::ArgKind::Object, "Record<string, unknown>", ""}; }
  static Result<PageJson> Read(const nlohmann::json& value) { return PageJson{value.dump()}; }
};

template <Record T>
struct Argument<T> {
  static shell::Parameter Describe() { return {shell::ArgKind::Object, kRecord<T>.name, kRecord<T>.module}; }
  static Result<T> Read(const nlohmann::json& value) { return domain::models::DecodeJsonValue<T>(value); }
};

// How a result of type T is written as JSON text.
template <class T>
struct Reply;

// The page's name of a result type: a text, a list of texts, a record by its
// mirror; types of their own name theirs in their `Reply`.
inline shell::Parameter PageResult(std::string type, std::string module = "") {
  return {shell::ArgKind::Object, std::move(type), std::move(module)};
}

template <>
struct Reply<std::string> {
  static shell::Parameter Page() { return PageResult("string"); }
  static Result<std::string> Write(const std::string& text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
  }
};

template <>
struct Reply<std::vector<std::string>> {
  static shell::Parameter Page() { return PageResult("string[]"); }
  static Result<std::string> Write(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) out += ",";
      AppendJsonString(out, texts[i]);
    }
    return out + "]";
  }
};

template <class T>
struct Reply<std::optional<T>> {
  static shell::Parameter Page() {
    shell::Parameter page = Reply<T>::Page();
    page.pageType += " | null";
    return page;
  }
  static Result<std::string> Write(const std::optional<T>& value) {
    if (!value) return std::string("null");
    return Reply<T>::Write(*value);
  }
};

template <Record T>
struct Reply<T> {
  static shell::Parameter Page() { return PageResult(kRecord<T>.name, kRecord<T>.module); }
  static Result<std::string> Write(const T& value) { return domain::models::EncodeJson(value, JsonLayout::Compact); }
};

template <class T>
inline constexpr bool kIsResult = false;
template <class T>
inline constexpr bool kIsResult<Result<T>> = true;

// What the page reads from a method answering R.
template <class R>
shell::Parameter PageResultOf() {
  if constexpr (std::is_same_v<R, Status>) {
    return PageResult("null");
  } else if constexpr (kIsResult<R>) {
    return Reply<typename R::value_type>::Page();
  } else {
    return Reply<R>::Page();
  }
}

// The method's outcome as the call's: its error is the call's failure.
template <class R>
shell::CallResult Answer(const R& outcome) {
  Result<std::string> text = [&]() -> Result<std::string> {
    if constexpr (std::is_same_v<R, Status>) {
      if (!outcome) return Fail(outcome.error());
      return std::string("null");
    } else if constexpr (kIsResult<R>) {
      if (!outcome) return Fail(outcome.error());
      return Reply<typename R::value_type>::Write(*outcome);
    } else {
      return Reply<R>::Write(outcome);
    }
  }();
  if (!text) return std::unexpected(shell::CallFailure{shell::CallFailure::Kind::Failed, text.error()});
  return std::move(*text);
}

// Reads every argument (the first that cannot be read refuses the call as a
// bad request) and calls.
template <class... A, class F, size_t... I>
shell::BoundMethod BindCall(F call, std::index_sequence<I...>) {
  using R = std::invoke_result_t<F, const A&...>;
  return {{Argument<A>::Describe()...},
          [call](const nlohmann::json& arguments) -> shell::CallResult {
            (void)arguments;
            std::tuple<Result<A>...> read{Argument<A>::Read(arguments[I])...};
            std::optional<Error> bad;
            [[maybe_unused]] const auto check = [&bad](const auto& value) {
              if (!bad && !value) bad = value.error();
            };
            (check(std::get<I>(read)), ...);
            if (bad) {
              return std::unexpected(shell::CallFailure{shell::CallFailure::Kind::BadRequest,
                                                        WrapCoded(codes::BridgeBadRequest, "invalid argument", *bad)});
            }
            return Answer(call(*std::get<I>(read)...));
          },
          PageResultOf<R>()};
}

// A method of an object.
template <class Object, class R, class... A>
shell::BoundMethod Bind(Object& object, R (Object::*method)(A...)) {
  return BindCall<std::decay_t<A>...>(
      [&object, method](const std::decay_t<A>&... values) { return (object.*method)(values...); },
      std::index_sequence_for<A...>{});
}

// A function (a lambda) that adapts a method.
template <class F>
struct CallSignature : CallSignature<decltype(&F::operator())> {};
template <class C, class R, class... A>
struct CallSignature<R (C::*)(A...) const> {
  template <class G>
  static shell::BoundMethod Bind(G call) {
    return BindCall<std::decay_t<A>...>(std::move(call), std::index_sequence_for<A...>{});
  }
};

template <class F>
shell::BoundMethod Bind(F call) {
  return CallSignature<F>::Bind(std::move(call));
}

}  // namespace zelk::binding
