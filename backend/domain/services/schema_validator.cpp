// The one translation unit that includes the schema validator library (it is
// slow to compile); everything else goes through SchemaValidator.
#include "backend/domain/services/schema_validator.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <valijson/adapters/nlohmann_json_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include "backend/base/json_parse.h"
#include "backend/base/json_writer.h"

namespace zelk::domain::services {
namespace {

using json = nlohmann::json;

// Removes "format" keywords so that formats stay annotations.
void StripFormats(json& node) {
  // Only string-valued "format" members are removed. A property named "format" inside "properties"
  // holds an object, so it stays.
  if (node.is_object()) {
    auto format = node.find("format");
    if (format != node.end() && format->is_string()) node.erase(format);
    for (auto& [key, value] : node.items()) StripFormats(value);
  } else if (node.is_array()) {
    for (auto& value : node) StripFormats(value);
  }
}

// The longest text a "pattern" is tried on. The standard library's regular
// expressions recurse once per character matched by a repetition, so a long
// enough text (a 14 KB patch path) overflows the stack; no text that a
// pattern of ours describes (paths, times) comes near this length.
constexpr int kMaxPatternText = 1024;

// Makes every "pattern" fail, without running it, on a text longer than
// kMaxPatternText: the lookahead measures the text first (its depth is
// bounded), and the pattern keeps its meaning on shorter texts (it may still
// match anywhere, and its own anchors still hold).
void GuardPatterns(json& node) {
  if (node.is_object()) {
    auto pattern = node.find("pattern");
    // Example: "^a+$" becomes "^(?=[\s\S]{0,1024}$)[\s\S]*?(?:^a+$)". The lazy prefix lets an
    // unanchored pattern match anywhere, and the inner ^ still holds only at the start.
    if (pattern != node.end() && pattern->is_string()) {
      *pattern = "^(?=[\\s\\S]{0," + std::to_string(kMaxPatternText) + "}$)[\\s\\S]*?(?:" +
                 pattern->get<std::string>() + ")";
    }
    // Recurses into every member, so patterns in nested and referenced schemas are guarded too.
    for (auto& [key, value] : node.items()) GuardPatterns(value);
  } else if (node.is_array()) {
    for (auto& value : node) GuardPatterns(value);
  }
}

// Escapes a JSON Pointer token character by character, so no character is escaped twice: "a/b~c"
// becomes "a~1b~0c".
std::string EscapePointerToken(const std::string& token) {
  std::string out;
  for (char c : token) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out.push_back(c);
  }
  return out;
}

// valijson's context ("<root>", "[timeline]", "[0]", ...) as tokens.
std::vector<std::string> ContextTokens(const std::vector<std::string>& context) {
  // Drops the "<root>" marker and unwraps bracketed elements: "[timeline]" becomes "timeline" and
  // "[0]" becomes "0". Other elements are taken as they stand.
  std::vector<std::string> tokens;
  for (const auto& element : context) {
    if (element == "<root>") continue;
    if (element.size() >= 2 && element.front() == '[' && element.back() == ']') {
      tokens.push_back(element.substr(1, element.size() - 2));
    } else {
      tokens.push_back(element);
    }
  }
  return tokens;
}

std::string Pointer(const std::vector<std::string>& tokens) {
  // An empty token list, the document itself, is shown as "/".
  if (tokens.empty()) return "/";
  std::string out;
  for (const auto& token : tokens) out += "/" + EscapePointerToken(token);
  return out;
}

// Declared early because Deref resolves references with it, walking the schema document as plain
// JSON.
const json* InstanceAt(const json& instance, const std::vector<std::string>& tokens);

// The tokens of a JSON Pointer ("/definitions/AudioEvent"), or nothing when
// the text is not one.
std::optional<std::vector<std::string>> PointerTokens(std::string_view pointer) {
  // Example: "/a~1b/c" gives {"a/b", "c"}, "" gives an empty list (the whole document), and "a"
  // gives nothing because it lacks the leading slash.
  std::vector<std::string> tokens;
  while (!pointer.empty()) {
    if (pointer.front() != '/') return std::nullopt;
    pointer.remove_prefix(1);
    // find returns npos for the last token, so min with size takes the rest of the text.
    const size_t end = std::min(pointer.find('/'), pointer.size());
    std::string token;
    for (size_t i = 0; i < end; ++i) {
      if (pointer[i] != '~') {
        token.push_back(pointer[i]);
      } else if (i + 1 < end && (pointer[i + 1] == '0' || pointer[i + 1] == '1')) {
        // Only "~0" and "~1" are escapes; any other '~' makes the whole pointer invalid.
        token.push_back(pointer[++i] == '0' ? '~' : '/');
      } else {
        return std::nullopt;
      }
    }
    tokens.push_back(std::move(token));
    pointer.remove_prefix(end);
  }
  return tokens;
}

// Follows a local "$ref" such as "#/definitions/AudioEvent".
const json* Deref(const json& root, const json* node) {
  // Follows at most 16 references in a row, so a reference cycle cannot loop forever. References
  // outside the document (not starting with "#"), or ones that do not resolve, leave the current
  // node in place.
  for (int depth = 0; node && node->is_object() && depth < 16; ++depth) {
    auto ref = node->find("$ref");
    if (ref == node->end() || !ref->is_string()) return node;
    const std::string& target = ref->get_ref<const std::string&>();
    if (target.rfind("#", 0) != 0) return node;
    auto tokens = PointerTokens(std::string_view(target).substr(1));
    const json* referenced = tokens ? InstanceAt(root, *tokens) : nullptr;
    if (!referenced) return node;
    node = referenced;
  }
  return node;
}

// The schema node that governs the instance location, when it can be found by
// following properties and items.
const json* SchemaAt(const json& root, const std::vector<std::string>& tokens, const json& instance) {
  // Walks schema and instance together. An array step takes "items" and an object step takes
  // "properties", with no other keyword followed, so locations governed by branches or pattern
  // properties give nullptr. Describe then shows empty keyword values.
  const json* schema = Deref(root, &root);
  const json* value = &instance;
  for (const auto& token : tokens) {
    if (!schema || !schema->is_object()) return nullptr;
    // The instance decides the kind of step. Once the walk passes the end of the instance, `value`
    // is null and every later token is taken as a property name.
    if (value && value->is_array()) {
      auto items = schema->find("items");
      if (items == schema->end()) return nullptr;
      schema = Deref(root, &*items);
      size_t index = 0;
      try {
        // A token that is not a number, such as a property name met at an array, ends the walk
        // with nullptr instead of throwing out of Describe.
        index = std::stoul(token);
      } catch (...) {
        return nullptr;
      }
      // Past the end of the array, the schema walk goes on without an instance value.
      value = index < value->size() ? &(*value)[index] : nullptr;
    } else {
      auto properties = schema->find("properties");
      if (properties == schema->end() || !properties->is_object()) return nullptr;
      auto property = properties->find(token);
      if (property == properties->end()) return nullptr;
      schema = Deref(root, &*property);
      if (value && value->is_object()) {
        auto member = value->find(token);
        value = member != value->end() ? &*member : nullptr;
      } else {
        value = nullptr;
      }
    }
  }
  return schema;
}

// Returns nullptr when an index is out of range, a member is absent, or the path passes through a
// scalar.
const json* InstanceAt(const json& instance, const std::vector<std::string>& tokens) {
  const json* value = &instance;
  for (const auto& token : tokens) {
    if (value->is_array()) {
      size_t index = 0;
      try {
        index = std::stoul(token);
      } catch (...) {
        return nullptr;
      }
      if (index >= value->size()) return nullptr;
      value = &(*value)[index];
    } else if (value->is_object()) {
      auto member = value->find(token);
      if (member == value->end()) return nullptr;
      value = &*member;
    } else {
      return nullptr;
    }
  }
  return value;
}

std::string Shown(const json* value) {
  if (!value) return "(missing)";
  // Compact form. Invalid UTF-8 is replaced rather than thrown, so describing an error cannot
  // itself fail.
  std::string text = value->dump(-1, ' ', false, json::error_handler_t::replace);
  // Capped at 120 characters: 117 plus "...".
  if (text.size() > 120) text = text.substr(0, 117) + "...";
  return text;
}

// Both integer kinds, among the remaining kinds, fall to the default and read as "integer".
std::string TypeName(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "boolean";
    case json::value_t::string: return "string";
    case json::value_t::array: return "array";
    case json::value_t::object: return "object";
    case json::value_t::number_float: return "number";
    default: return "integer";
  }
}

// These prefixes mark valijson's reports about the item or property that contains a failure, which
// repeat what the leaf report already says. Validate uses them to prefer leaf reports.
bool IsContainerMessage(const std::string& description) {
  static const char* kPrefixes[] = {
      "Failed to validate item #",
      "Failed to validate against schema associated with property name",
      "Failed to validate against schema associated with pattern",
      "Failed to validate against additional properties schema",
      "Failed to validate against additional items schema",
  };
  for (const char* prefix : kPrefixes) {
    if (description.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// Describes one failure as "at <pointer>: keyword <k>: <reason>".
std::string Describe(const json& schemaRoot, const json& instance, const valijson::ValidationResults::Error& error) {
  const std::vector<std::string> tokens = ContextTokens(error.context);
  const json* schema = SchemaAt(schemaRoot, tokens, instance);
  const json* value = InstanceAt(instance, tokens);
  const std::string& description = error.description;
  std::string keyword;
  std::string reason;
  // Returns an empty text when SchemaAt found no schema node or the keyword is absent. Non-string
  // keyword values, such as a type list, are dumped as JSON.
  const auto schemaValue = [&](const char* key) -> std::string {
    if (!schema || !schema->is_object() || !schema->contains(key)) return "";
    const json& node = (*schema)[key];
    return node.is_string() ? node.get<std::string>() : node.dump();
  };
  if (description.find("'pattern'") != std::string::npos) {
    keyword = "pattern";
    reason = Shown(value) + " does not match " + schemaValue("pattern");
  } else if (description.rfind("Missing required property", 0) == 0) {
    keyword = "required";
    // Takes the text between the first and last single quote: "Missing required property 'id'."
    // gives id. Without a quoted name it gives "".
    size_t open = description.find('\'');
    size_t close = description.rfind('\'');
    std::string name = open != std::string::npos && close > open ? description.substr(open + 1, close - open - 1) : "";
    reason = "missing property \"" + name + "\"";
  } else if (description.find("enum") != std::string::npos) {
    keyword = "enum";
    reason = Shown(value) + " is not one of " + schemaValue("enum");
  } else if (description.find("'type' constraint") != std::string::npos) {
    keyword = "type";
    // Example: "expected string, but got integer". A type list shows as ["string","null"].
    reason = "expected " + schemaValue("type") + ", but got " + (value ? TypeName(*value) : std::string("nothing"));
  } else if (description.rfind("Expected number less than", 0) == 0) {
    keyword = "maximum";
    reason = Shown(value) + " is greater than the maximum " + schemaValue("maximum");
  } else if (description.rfind("Expected number greater than", 0) == 0) {
    keyword = "minimum";
    reason = Shown(value) + " is less than the minimum " + schemaValue("minimum");
  } else if (description.rfind("String should be no more than", 0) == 0) {
    keyword = "maxLength";
    reason = "the text is longer than " + schemaValue("maxLength") + " characters";
  } else if (description.rfind("Array should contain no more than", 0) == 0) {
    keyword = "maxItems";
    reason = "the list has " + (value && value->is_array() ? std::to_string(value->size()) : std::string("too many")) +
             " items; at most " + schemaValue("maxItems") + " are allowed";
  } else if (description.rfind("String should be no fewer than", 0) == 0) {
    keyword = "minLength";
    reason = "the text is shorter than " + schemaValue("minLength") + " characters";
  } else if (description.find("oneOf") != std::string::npos || description.find("child schema") != std::string::npos) {
    keyword = "oneOf";
    reason = "the value does not match exactly one of the allowed forms (check the operation's keys: an extra or missing key matches no form)";
  } else if (description.find("anyOf") != std::string::npos) {
    keyword = "anyOf";
    reason = "the value matches none of the allowed forms";
  } else if (description.find("additional propert") != std::string::npos ||
             description.rfind("Object contains a property", 0) == 0) {
    keyword = "additionalProperties";
    reason = description;
  } else {
    keyword = "schema";
    reason = description;
  }
  return "at " + Pointer(tokens) + ": keyword " + keyword + ": " + reason;
}

}  // namespace

// `document` is the parsed schema with formats stripped and is used to describe errors. `compiled`
// is its pattern-guarded copy, which the parser reads. `schema` stays null until Compile succeeds.
struct SchemaValidator::Impl {
  json document;
  json compiled;
  SchemaDraft draft = SchemaDraft::Draft7;
  std::unique_ptr<valijson::Schema> schema;
};

SchemaValidator::SchemaValidator(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SchemaValidator::~SchemaValidator() = default;

// Only parses the text, checks that the root is an object and strips formats. Validate refuses to
// run until Compile has succeeded.
Result<std::unique_ptr<SchemaValidator>> SchemaValidator::AddResource(std::string_view schemaJson, SchemaDraft draft) {
  auto impl = std::make_unique<Impl>();
  impl->draft = draft;
  impl->document = ZELK_TRY(ParseJson(schemaJson));
  if (!impl->document.is_object()) return Fail("schema is not an object");
  StripFormats(impl->document);
  return std::unique_ptr<SchemaValidator>(new SchemaValidator(std::move(impl)));
}

// A failure leaves any schema compiled earlier in place.
Status SchemaValidator::Compile() {
  try {
    auto schema = std::make_unique<valijson::Schema>();
    // Draft4 selects the draft 4 parser; any other value gives draft 7.
    valijson::SchemaParser parser(impl_->draft == SchemaDraft::Draft4 ? valijson::SchemaParser::kDraft4
                                                                       : valijson::SchemaParser::kDraft7);
    // Errors are described from the document as written; the compiled copy
    // has its patterns guarded.
    impl_->compiled = impl_->document;
    // Guarding happens on every Compile and starts from the unguarded document, so patterns are
    // never wrapped twice.
    GuardPatterns(impl_->compiled);
    valijson::adapters::NlohmannJsonAdapter adapter(impl_->compiled);
    parser.populateSchema(adapter, *schema);
    impl_->schema = std::move(schema);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return Ok();
}

Status SchemaValidator::Validate(const json& instance) const {
  if (!impl_->schema) return Fail("schema is not compiled");
  // Strong types means no value is converted to match a type: the string "5" is not an integer.
  valijson::Validator validator(valijson::Validator::kStrongTypes);
  valijson::ValidationResults results;
  valijson::adapters::NlohmannJsonAdapter adapter(instance);
  bool valid = false;
  try {
    // An exception thrown during validation becomes a failed status instead of escaping to the
    // caller.
    valid = validator.validate(*impl_->schema, adapter, &results);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  if (valid) return Ok();
  std::vector<std::string> leaves;
  std::vector<std::string> containers;
  valijson::ValidationResults::Error error;
  // Identical described texts are kept once per bucket, since valijson can report the same
  // location more than once.
  while (results.popError(error)) {
    std::string text = Describe(impl_->document, instance, error);
    auto& bucket = IsContainerMessage(error.description) ? containers : leaves;
    if (std::find(bucket.begin(), bucket.end(), text) == bucket.end()) bucket.push_back(text);
  }
  // Container reports are shown only when there is no leaf report.
  const auto& shown = leaves.empty() ? containers : leaves;
  std::string message;
  // Example: 11 distinct leaves give the first 8 joined with "; ", followed by "; and 3 more".
  const size_t limit = 8;
  for (size_t i = 0; i < shown.size() && i < limit; ++i) {
    if (i > 0) message += "; ";
    message += shown[i];
  }
  if (shown.size() > limit) message += "; and " + std::to_string(shown.size() - limit) + " more";
  // A generic message is used when the results held no errors at all.
  if (message.empty()) message = "the document does not match the schema";
  return Fail(message);
}

}  // namespace zelk::domain::services
