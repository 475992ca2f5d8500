#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "backend/base/error.h"

namespace zelk {

enum class JsonLayout { Indented, Compact };

// Writes a JSON value in the stored form: members in insertion order, two-space
// indentation (or none), no final line break, "<", ">", "&", U+2028 and U+2029
// escaped, integers without a fraction and reals in the shortest form that reads
// back to the same value. Fails only for NaN or infinite numbers.
[[nodiscard]] Result<std::string> WriteJson(const nlohmann::ordered_json& value,
                                            JsonLayout layout = JsonLayout::Indented);

// Appends the shortest round-trip text of a real number, as the stored form
// writes it (exponent form only below 1e-6 or from 1e21).
void AppendJsonNumber(std::string& out, double value);

// Appends a JSON string literal with the stored form's escapes.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace zelk
