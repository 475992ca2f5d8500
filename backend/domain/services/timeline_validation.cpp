/*
 * Turns the schema's YAML into JSON text and checks candidate timelines against it. YamlToJsonText
 * loads the YAML and has Convert walk the node tree into an ordered JSON value, typing each
 * unquoted scalar by YAML's core rules through PlainScalar, IsDigits and IsCoreFloat, then writes
 * it compactly. validateTimelineJSON takes a compiled validator from a process-wide cache keyed by
 * the exact schema text, then parses, validates and decodes the candidate. Each step stops at its
 * first failure with its own wrapped message.
 */
#include "backend/domain/services/timeline_validation.h"

#include "backend/base/text.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "backend/base/json_parse.h"
#include "backend/base/json_writer.h"
#include "backend/domain/models/json_codec.h"
#include "backend/domain/services/schema_validator.h"

namespace zelk::domain::services {
namespace {

using ojson = nlohmann::ordered_json;

// True only when there is at least one character from start and every character from there to the
// end is a digit of the base; 8 and 16 are special-cased and any other base means decimal. A start
// at or past the end gives false, so a lone sign or "0x" is not a number.
bool IsDigits(std::string_view text, size_t start, int base) {
  if (start >= text.size()) return false;
  for (size_t i = start; i < text.size(); ++i) {
    char c = text[i];
    bool ok = base == 8    ? (c >= '0' && c <= '7')
              : base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                           : (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// Matches the whole text, with at least one digit on one side of the point; an exponent, if
// present, must end the text. For example "1.", ".5" and "-2e3" match, while ".", "1e" and "e5" do
// not.
bool IsCoreFloat(std::string_view text) {
  // [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t integer_digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++integer_digits;
  size_t fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++fraction_digits;
  }
  if (integer_digits == 0 && fraction_digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // The exponent needs at least one digit after its optional sign, and those digits must reach
    // the end of the text.
    if (!IsDigits(text.substr(0, text.size()), i, 10)) return false;
    return true;
  }
  return i == text.size();
}

// A plain scalar typed by YAML's core schema.
ojson PlainScalar(const std::string& text) {
  // The null and boolean words are checked before any number test, and empty text is null, which
  // also keeps front() below from reading an empty string.
  if (text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL") return nullptr;
  if (text == "true" || text == "True" || text == "TRUE") return true;
  if (text == "false" || text == "False" || text == "FALSE") return false;
  std::string_view view(text);
  // A leading sign is skipped for the decimal test but left in the text, so stoll still sees it:
  // "+12" gives 12 and "-7" gives -7.
  size_t sign = (view.front() == '+' || view.front() == '-') ? 1 : 0;
  if (IsDigits(view, sign, 10)) {
    try {
      return static_cast<int64_t>(std::stoll(text));
    } catch (...) {
      // A decimal integer too large for int64 makes stoll throw, so it is kept as a double
      // instead, or as 0.0 when ParseReal gives nothing.
      return ParseReal(text).value_or(0.0);
    }
  }
  // Octal and hexadecimal take only lower-case prefixes and no sign: "0o17" gives 15 and "0x1F"
  // gives 31, while "0X1F" stays a string.
  if (view.rfind("0o", 0) == 0 && IsDigits(view, 2, 8)) return static_cast<int64_t>(std::stoll(text.substr(2), nullptr, 8));
  if (view.rfind("0x", 0) == 0 && IsDigits(view, 2, 16)) return static_cast<int64_t>(std::stoll(text.substr(2), nullptr, 16));
  // Reached only by text that is not a plain decimal integer, so "1e3" gives 1000.0.
  if (IsCoreFloat(view)) {
    if (auto value = ParseReal(text)) return *value;
  }
  std::string bare = text;
  if (!bare.empty() && (bare.front() == '+' || bare.front() == '-')) bare.erase(0, 1);
  // Infinity may carry a sign, which sets its direction: "-.inf" gives -HUGE_VAL.
  if (bare == ".inf" || bare == ".Inf" || bare == ".INF") {
    return text.front() == '-' ? -HUGE_VAL : HUGE_VAL;
  }
  // Not-a-number takes no sign, so "-.nan" stays a string.
  if (text == ".nan" || text == ".NaN" || text == ".NAN") return std::nan("");
  return text;
}

Result<ojson> Convert(const YAML::Node& node) {
  switch (node.Type()) {
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
      return ojson(nullptr);
    case YAML::NodeType::Scalar:
      // Quoted scalars carry the "!" tag and stay strings.
      if (node.Tag() == "!") return ojson(node.Scalar());
      return PlainScalar(node.Scalar());
    case YAML::NodeType::Sequence: {
      ojson array = ojson::array();
      for (const auto& item : node) {
        auto converted = Convert(item);
        if (!converted) return converted;
        array.push_back(std::move(*converted));
      }
      return array;
    }
    case YAML::NodeType::Map: {
      ojson object = ojson::object();
      for (const auto& entry : node) {
        // A sequence or map cannot become a JSON object key, so such a key fails the whole
        // conversion.
        if (!entry.first.IsScalar()) return Fail("yaml: map key is not a scalar");
        auto converted = Convert(entry.second);
        if (!converted) return converted;
        // Keys keep their raw text, so a key 1 or true becomes the string "1" or "true"; a
        // repeated key keeps the value seen last.
        object[entry.first.Scalar()] = std::move(*converted);
      }
      return object;
    }
  }
  return ojson(nullptr);
}

}  // namespace

Result<std::string> YamlToJsonText(std::string_view yaml) {
  YAML::Node root;
  try {
    // YAML::Load throws on malformed input, and its message is kept inside the wrapped error.
    root = YAML::Load(std::string(yaml));
  } catch (const std::exception& error) {
    return FailWrap("failed to unmarshal YAML schema", Error(error.what()));
  }
  auto tree = ZELK_TRY_WRAP(Convert(root), "failed to unmarshal YAML schema");
  return ZELK_TRY_WRAP(WriteJson(tree, JsonLayout::Compact), "failed to marshal schema to JSON");
}

namespace {

// Compiling the schema costs far more than validating a timeline against it,
// so each schema text is compiled once; a compiled schema is only read.
Result<std::shared_ptr<const SchemaValidator>> CompiledSchema(std::string_view schemaYaml) {
  // The mutex is held through both lookup and compile, so two callers with the same new schema
  // compile it only once, and every caller waits while any schema compiles.
  static std::mutex mutex;
  // Keyed by the full schema text; std::less<> lets a string_view be looked up without building a
  // string.
  static std::map<std::string, std::shared_ptr<const SchemaValidator>, std::less<>> compiled;
  std::lock_guard lock(mutex);
  if (auto found = compiled.find(schemaYaml); found != compiled.end()) return found->second;
  auto schemaJson = ZELK_TRY(YamlToJsonText(schemaYaml));
  auto validator = ZELK_TRY_WRAP(SchemaValidator::AddResource(schemaJson, SchemaDraft::Draft7),
                                 "failed to add schema resource");
  ZELK_TRY_WRAP(validator->Compile(), "failed to compile schema");
  std::shared_ptr<const SchemaValidator> shared = std::move(validator);
  // Only a schema that compiled is stored, so one that fails is converted and compiled again on
  // the next call.
  compiled.emplace(std::string(schemaYaml), shared);
  return shared;
}

}  // namespace

// The schema is fetched first, so a broken schema is reported even when the candidate is
// malformed.
Result<models::TimelineData> validateTimelineJSON(std::string_view candidate, std::string_view schemaYaml) {
  auto validator = ZELK_TRY(CompiledSchema(schemaYaml));
  auto value = ZELK_TRY_WRAP(ParseJson(candidate), "failed to parse JSON");
  ZELK_TRY_WRAP(validator->Validate(value), "JSON schema validation failed");
  // The typed decoder reads the candidate text afresh, and it is reached only by a value the
  // schema accepted.
  return ZELK_TRY_WRAP(models::DecodeJson<models::TimelineData>(candidate),
                       "failed to unmarshal to TimelineData");
}

}  // namespace zelk::domain::services
