#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "backend/base/error.h"
#include "backend/base/json_writer.h"

namespace zelk::domain::models {

// Both directions follow one table per record (json_codec.cpp): its members'
// JSON names in stored order, and which are left out while empty.

// Reads a document from JSON text. Unknown keys are ignored, missing keys leave
// the member empty, and a number with a fraction or exponent in an integer
// member fails the whole document. Instantiated for every record type that is
// stored or crosses the page bridge.
template <class T>
[[nodiscard]] Result<T> DecodeJson(std::string_view text);

// The same, from a value already parsed (a call's argument).
template <class T>
[[nodiscard]] Result<T> DecodeJsonValue(const nlohmann::json& value);

// Writes a document in its stored form (members in declared order, optional
// members left out when absent, a never-set list as null).
template <class T>
[[nodiscard]] Result<std::string> EncodeJson(const T& value, JsonLayout layout = JsonLayout::Indented);

// The shape of a record as its table describes it, as JSON: a record is
// {"record": name, "fields": [{"name", "optional", "nullable", "type"}]}
// (optional: left out while empty, or absent; nullable: written as null while
// never set), a list {"list": type}, a map from names
// {"map": type}, a value its kind: "string", "integer", "number", "boolean",
// "time" (HH:MM:SS.mmm) or "timestamp". Other descriptions of the same
// records (the timeline schema, the page's types) are checked against it.
template <class T>
[[nodiscard]] std::string ShapeOf();

}  // namespace zelk::domain::models
