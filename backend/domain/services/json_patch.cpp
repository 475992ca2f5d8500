/*
 * Applies JSON Patch documents that a language model writes, and gets them out of its answers.
 * Before applying, a patch can be checked against the draft-4 schema in kJSONPatchSchema; the
 * validator is compiled once and shared. ExtractFence finds the first fenced code block with a
 * given label in the answer text. JSONPatch::Decode turns the patch text into Operation records.
 * Apply parses the target document as ordered JSON, runs each operation through ApplyOne with the
 * JSON Pointer helpers, and writes the result compactly. Ordered JSON keeps members in the order
 * they were written, so untouched members keep their place in the output.
 */
#include "backend/domain/services/json_patch.h"

#include <nlohmann/json.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "backend/base/json_depth.h"
#include "backend/base/json_parse.h"
#include "backend/base/json_writer.h"
#include "backend/domain/services/schema_validator.h"

namespace zelk::domain::services {

// Three operation shapes are allowed: add, replace and test need "value"; remove takes only "op"
// and "path"; move and copy need "from". "additionalProperties": false refuses any other key. Only
// validateJSONPatch applies this schema; Decode checks just the types of "op", "path" and "from"
// and that "path" is present.
const std::string_view kJSONPatchSchema = R"JSON({
  "$schema": "http://json-schema.org/draft-04/schema#",
  "definitions": {
    "path": {
      "description": "A JSON Pointer path.",
      "pattern": "^#?(|(/([^/~]|~[01])*)*)$",
      "type": "string"
    }
  },
  "id": "https://zelk.invalid/schemas/json-patch.json",
  "items": {
    "oneOf": [
      {
        "additionalProperties": false,
        "required": ["value", "op", "path"],
        "properties": {
          "path": {"$ref": "#/definitions/path"},
          "op": {
            "description": "The operation to perform.",
            "type": "string",
            "enum": ["add", "replace", "test"]
          },
          "value": {"description": "The value to add, replace or test."}
        }
      },
      {
        "additionalProperties": false,
        "required": ["op", "path"],
        "properties": {
          "path": {"$ref": "#/definitions/path"},
          "op": {
            "description": "The operation to perform.",
            "type": "string",
            "enum": ["remove"]
          }
        }
      },
      {
        "additionalProperties": false,
        "required": ["from", "op", "path"],
        "properties": {
          "path": {"$ref": "#/definitions/path"},
          "op": {
            "description": "The operation to perform.",
            "type": "string",
            "enum": ["move", "copy"]
          },
          "from": {
            "$ref": "#/definitions/path",
            "description": "A JSON Pointer path pointing to the location to move/copy from.",
            "pattern": "^#?(|(/([^/~]|~[01])*)*)$"
          }
        }
      }
    ]
  },
  "title": "JSON schema for JSONPatch files",
  "type": "array"
})JSON";

namespace {

// The schema is fixed; it is compiled once and then only read.
Result<std::shared_ptr<const SchemaValidator>> CompiledPatchSchema() {
  // The mutex is held for the whole call, so concurrent first callers compile the schema only once
  // and later callers wait for it.
  static std::mutex mutex;
  static std::shared_ptr<const SchemaValidator> compiled;
  std::lock_guard lock(mutex);
  // A failed AddResource or Compile leaves `compiled` empty, so the next call tries again and is
  // not stuck with a broken validator.
  if (compiled) return compiled;
  auto validator =
      ZELK_TRY_WRAP(SchemaValidator::AddResource(kJSONPatchSchema, SchemaDraft::Draft4),
                    "failed to add JSON Patch schema resource");
  ZELK_TRY_WRAP(validator->Compile(), "failed to compile JSON Patch schema");
  compiled = std::move(validator);
  return compiled;
}

}  // namespace

// The schema is obtained before the patch is parsed, so a broken schema is reported even when the
// patch text is not JSON. Only the shape is checked here; whether the paths exist in a document is
// found out only by JSONPatch::Apply.
Status validateJSONPatch(std::string_view patch) {
  auto validator = ZELK_TRY(CompiledPatchSchema());
  auto value = ZELK_TRY_WRAP(ParseJson(patch), "failed to parse JSON Patch");
  ZELK_TRY_WRAP(validator->Validate(value), "JSON Patch schema validation failed");
  return Ok();
}

namespace {

// The same six characters as the C locale's isspace, tested without looking up a locale.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// An all-space or empty input gives an empty string, because `last` stops at `first`.
std::string TrimmedCopy(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && IsSpace(text[first])) ++first;
  size_t last = text.size();
  while (last > first && IsSpace(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

// The first match of "```<label>\s*\n([\s\S]*?)```", trimmed.
std::optional<std::string> ExtractFence(std::string_view response, std::string_view label) {
  std::string opener = "```" + std::string(label);
  size_t search = 0;
  for (;;) {
    // The search resumes one past the previous match, so an opener that is followed by no newline
    // does not stop the scan.
    size_t start = response.find(opener, search);
    if (start == std::string_view::npos) return std::nullopt;
    search = start + 1;
    size_t position = start + opener.size();
    size_t lastNewline = std::string_view::npos;
    // Only whitespace may follow the label, and it must hold a newline. For label "json", the text
    // "```json-patch\n" stops at '-' with no newline seen and is skipped, so
    // extractJSONFromResponse never returns a json-patch block.
    while (position < response.size() && IsSpace(response[position])) {
      if (response[position] == '\n') lastNewline = position;
      ++position;
    }
    if (lastNewline == std::string_view::npos) continue;
    // The body starts after the last newline of that whitespace run, so blank lines after the
    // opener are dropped. The first ``` after it closes the block.
    size_t close = response.find("```", lastNewline + 1);
    // A block that is never closed ends the search: later openers are not tried.
    if (close == std::string_view::npos) return std::nullopt;
    return TrimmedCopy(response.substr(lastNewline + 1, close - lastNewline - 1));
  }
}

}  // namespace

Result<std::string> extractJSONPatchFromResponse(std::string_view response) {
  auto patch = ExtractFence(response, "json-patch");
  if (!patch) return Fail("no JSON Patch code block found in response");
  return *patch;
}

Result<std::string> extractJSONFromResponse(std::string_view response) {
  auto json = ExtractFence(response, "json");
  if (!json) return Fail("no JSON code block found in response");
  return *json;
}

// ---------------------------------------------------------------- applying

using ojson = nlohmann::ordered_json;

// `hasValue` tells a missing "value" apart from an explicit null, which add, replace and test
// accept as a value. `from` stays empty when absent, and ParsePointer reads that as the whole
// document.
struct Operation {
  std::string op;
  std::string path;
  std::string from;
  ojson value;
  bool hasValue = false;
};

// Kept out of the header so that the header does not need nlohmann/json.
struct JSONPatch::Operations {
  std::vector<Operation> items;
};

JSONPatch::JSONPatch(std::unique_ptr<Operations> operations) : operations_(std::move(operations)) {}
JSONPatch::~JSONPatch() = default;

Result<std::unique_ptr<JSONPatch>> JSONPatch::Decode(std::string_view patch) {
  // Operation values are copied and compared recursively: refuse a patch
  // nested deeply enough to exhaust the stack.
  if (JsonNestingDepth(patch) > kMaxJsonNesting) {
    return Fail("a JSON Patch may not nest deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  }
  // Parsed as ordered JSON so that object values in add and replace keep their member order in the
  // patched output.
  auto parsed = ZELK_TRY(ParseOrderedJson(patch));
  const ojson& document = parsed;
  if (!document.is_array()) return Fail("a JSON Patch must be an array of operations");
  auto operations = std::make_unique<Operations>();
  for (size_t index = 0; index < document.size(); ++index) {
    const ojson& item = document[index];
    const std::string where = "operation " + std::to_string(index);
    if (!item.is_object()) return Fail(where + ": an operation must be an object");
    Operation operation;
    for (const char* key : {"op", "path", "from"}) {
      auto found = item.find(key);
      // A null "op", "path" or "from" counts as absent. A null "op" leaves `op` empty, so ApplyOne
      // later fails it as an unexpected kind.
      if (found == item.end() || found->is_null()) continue;
      if (!found->is_string()) return Fail(where + ": \"" + key + "\" must be a string");
      std::string text = found->get<std::string>();
      if (std::string(key) == "op") operation.op = text;
      else if (std::string(key) == "path") operation.path = text;
      else operation.from = text;
    }
    // The value is copied as it is, null included. Whether an op needs it is checked only when the
    // patch is applied.
    auto value = item.find("value");
    if (value != item.end()) {
      operation.value = *value;
      operation.hasValue = true;
    }
    // "op" is read before this check, so the message can name it, e.g. "operation 3 (add): missing
    // \"path\"".
    if (item.find("path") == item.end()) return Fail(where + " (" + operation.op + "): missing \"path\"");
    operations->items.push_back(std::move(operation));
  }
  return std::unique_ptr<JSONPatch>(new JSONPatch(std::move(operations)));
}

namespace {

// Splits a JSON Pointer into unescaped tokens. "" gives no tokens (the whole document), "/" gives
// one empty token, and "/a~1b/c~0" gives ["a/b", "c~"]. "~0" becomes '~' and "~1" becomes '/'; any
// other "~" escape fails.
Result<std::vector<std::string>> ParsePointer(const std::string& pointer) {
  std::vector<std::string> tokens;
  if (pointer.empty()) return tokens;
  if (pointer.front() != '/') return Fail("JSON Pointer \"" + pointer + "\" must start with \"/\"");
  size_t start = 1;
  for (;;) {
    size_t end = pointer.find('/', start);
    std::string raw = pointer.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string token;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '~') {
        token.push_back(raw[i]);
        continue;
      }
      if (i + 1 >= raw.size() || (raw[i + 1] != '0' && raw[i + 1] != '1')) {
        return Fail("JSON Pointer \"" + pointer + "\" has an invalid escape");
      }
      token.push_back(raw[i + 1] == '0' ? '~' : '/');
      ++i;
    }
    tokens.push_back(std::move(token));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return tokens;
}

// An array index token: digits, or "-" followed by digits for counting from the end.
std::optional<long long> ParseIndex(const std::string& token) {
  // At most 18 characters keeps std::stoll in range, since 18 digits stay below the int64 maximum.
  // A longer index is refused rather than overflowing.
  if (token.empty() || token.size() > 18) return std::nullopt;
  size_t start = token[0] == '-' ? 1 : 0;
  if (start == token.size()) return std::nullopt;
  for (size_t i = start; i < token.size(); ++i) {
    if (token[i] < '0' || token[i] > '9') return std::nullopt;
  }
  // Leading zeros are refused ("01", "-01"). "0" and "-0" pass, and "-0" parses to 0.
  if (token.size() - start > 1 && token[start] == '0') return std::nullopt;
  return std::stoll(token);
}

enum class IndexUse { Existing, Insert };

// Resolves an array index token against an array of `size` elements.
Result<size_t> ArrayIndex(const std::string& token, size_t size, IndexUse use) {
  // Only an insert accepts "-"; it names the position after the last element.
  if (use == IndexUse::Insert && token == "-") return size;
  auto index = ParseIndex(token);
  if (!index) return Fail("\"" + token + "\" is not an array index");
  long long value = *index;
  long long resolved = value;
  // For size 3, an Existing "-1" resolves to 2, the last element. An Insert "-1" resolves to 3+1-1
  // = 3, the append position. Inserts may go from 0 to size; existing positions go from 0 to
  // size-1, so an empty array has none.
  if (value < 0) resolved = use == IndexUse::Insert ? static_cast<long long>(size) + 1 + value
                                                    : static_cast<long long>(size) + value;
  long long limit = use == IndexUse::Insert ? static_cast<long long>(size) : static_cast<long long>(size) - 1;
  if (resolved < 0 || resolved > limit) {
    return Fail("index " + token + " is out of range (the array has " + std::to_string(size) + " elements)");
  }
  return static_cast<size_t>(resolved);
}

// The value a pointer names; it must exist.
Result<ojson*> Locate(ojson& document, const std::vector<std::string>& tokens) {
  // Returns a pointer into `document`. It stays valid only until the document's structure changes.
  // `walked` holds the path taken so far, so errors can say where the walk stopped.
  ojson* node = &document;
  std::string walked;
  for (const auto& token : tokens) {
    if (node->is_array()) {
      auto index = ArrayIndex(token, node->size(), IndexUse::Existing);
      if (!index) return Fail("at " + (walked.empty() ? std::string("/") : walked) + ": " + index.error().Text());
      node = &(*node)[*index];
    } else if (node->is_object()) {
      // Within an object every token is a member name, so "0" names a member "0" and not an index.
      auto member = node->find(token);
      if (member == node->end()) {
        return Fail("member \"" + token + "\" does not exist at " + (walked.empty() ? std::string("/") : walked));
      }
      node = &*member;
    } else {
      return Fail("cannot descend into a " + std::string(node->type_name()) + " at " +
                  (walked.empty() ? std::string("/") : walked));
    }
    walked += "/" + token;
  }
  return node;
}

// Empty tokens replace the whole document. Otherwise the parent must already exist. An array gets
// an insertion that shifts later elements right. An object gets the member set, overwriting any
// existing one; a new member goes last in ordered JSON.
Status AddAt(ojson& document, const std::vector<std::string>& tokens, ojson value) {
  if (tokens.empty()) {
    document = std::move(value);
    return Ok();
  }
  std::vector<std::string> parentTokens(tokens.begin(), tokens.end() - 1);
  auto parent = ZELK_TRY(Locate(document, parentTokens));
  const std::string& last = tokens.back();
  if (parent->is_array()) {
    auto index = ZELK_TRY(ArrayIndex(last, parent->size(), IndexUse::Insert));
    parent->insert(parent->begin() + static_cast<std::ptrdiff_t>(index), std::move(value));
    return Ok();
  }
  if (parent->is_object()) {
    (*parent)[last] = std::move(value);
    return Ok();
  }
  return Fail("cannot add to a " + std::string(parent->type_name()));
}

// Unlike add, the target itself must exist. The removed value is copied out before it is erased
// and returned to the caller.
Result<ojson> RemoveAt(ojson& document, const std::vector<std::string>& tokens) {
  if (tokens.empty()) return Fail("cannot remove the whole document");
  std::vector<std::string> parentTokens(tokens.begin(), tokens.end() - 1);
  auto parent = ZELK_TRY(Locate(document, parentTokens));
  const std::string& last = tokens.back();
  if (parent->is_array()) {
    auto index = ZELK_TRY(ArrayIndex(last, parent->size(), IndexUse::Existing));
    ojson removed = (*parent)[index];
    parent->erase(index);
    return removed;
  }
  if (parent->is_object()) {
    auto member = parent->find(last);
    if (member == parent->end()) return Fail("member \"" + last + "\" does not exist");
    ojson removed = *member;
    parent->erase(member);
    return removed;
  }
  return Fail("cannot remove from a " + std::string(parent->type_name()));
}

// Equality as the test operation defines it: objects are equal when they hold
// the same members with equal values, whatever their order; numbers are equal
// when their values are.
bool JsonEqual(const ojson& left, const ojson& right) {
  // ordered_json's own == compares objects member by member in stored order, so {"a":1,"b":2} and
  // {"b":2,"a":1} would differ. Objects are therefore compared by key here. Arrays recurse so
  // nested objects get the same rule. Scalars fall to ==, which compares numbers across integer
  // and floating types, e.g. 1 equals 1.0.
  if (left.is_object() && right.is_object()) {
    if (left.size() != right.size()) return false;
    for (auto member = left.begin(); member != left.end(); ++member) {
      auto other = right.find(member.key());
      if (other == right.end() || !JsonEqual(member.value(), *other)) return false;
    }
    return true;
  }
  if (left.is_array() && right.is_array()) {
    if (left.size() != right.size()) return false;
    for (size_t index = 0; index < left.size(); ++index) {
      if (!JsonEqual(left[index], right[index])) return false;
    }
    return true;
  }
  return left == right;
}

Status ApplyOne(ojson& document, const Operation& operation) {
  // The target path is parsed first for every op, so a malformed "path" fails even a move whose
  // "from" is valid.
  auto path = ZELK_TRY(ParsePointer(operation.path));
  if (operation.op == "add") {
    if (!operation.hasValue) return Fail("missing \"value\"");
    return AddAt(document, path, operation.value);
  }
  if (operation.op == "remove") {
    ZELK_TRY(RemoveAt(document, path));
    return Ok();
  }
  if (operation.op == "replace") {
    if (!operation.hasValue) return Fail("missing \"value\"");
    // Unlike add, replace needs the target to exist already. Replacing "" swaps the whole
    // document.
    auto target = ZELK_TRY(Locate(document, path));
    *target = operation.value;
    return Ok();
  }
  if (operation.op == "test") {
    if (!operation.hasValue) return Fail("missing \"value\"");
    auto target = ZELK_TRY(Locate(document, path));
    if (!JsonEqual(*target, operation.value)) {
      return Fail("test failed: the value is " + target->dump() + ", not " + operation.value.dump());
    }
    return Ok();
  }
  if (operation.op == "move" || operation.op == "copy") {
    auto from = ZELK_TRY(ParsePointer(operation.from));
    auto source = Locate(document, from);
    if (!source) return Fail("from " + operation.from + ": " + source.error().Text());
    if (operation.op == "move") {
      // A move into its own descendant is refused: "/a" to "/a/b" matches the prefix "/a/".
      // Appending "/" keeps "/ab" from matching "/a". Moving to the same path is allowed.
      if (operation.path.size() > operation.from.size() && operation.path.rfind(operation.from + "/", 0) == 0) {
        return Fail("cannot move a value into itself");
      }
      // The value is copied before removal, because RemoveAt invalidates `*source`. The add then
      // resolves `path` against the document after removal. In [a,b,c], a move from "/0" to "/2"
      // gives [b,c] and then [b,c,a].
      ojson value = **source;
      auto removed = ZELK_TRY(RemoveAt(document, from));
      return AddAt(document, path, std::move(value));
    }
    // AddAt takes its value by value, so the source is copied before the insertion can move or
    // invalidate it.
    return AddAt(document, path, **source);
  }
  // Also reached when "op" was absent or null in the patch, with an empty kind in the message.
  return Fail("Unexpected kind: " + operation.op);
}

}  // namespace

Result<std::string> JSONPatch::Apply(std::string_view document) const {
  // An empty document is returned unparsed, so even a patch of failing operations succeeds on it.
  if (document.empty()) return std::string();
  // The operations work on a value of their own: a failing one leaves the
  // document as it was, with no earlier operation's change.
  auto patched =
      ZELK_TRY_WRAP(ParseOrderedJson(document), "the current timeline is not valid JSON");
  for (size_t index = 0; index < operations_->items.size(); ++index) {
    const Operation& operation = operations_->items[index];
    if (auto applied = ApplyOne(patched, operation); !applied) {
      std::string path = operation.path;
      // For move and copy the message shows both pointers, e.g. "operation 2 (move /a -> /b):
      // member \"a\" does not exist at /".
      if (operation.op == "move" || operation.op == "copy") path = operation.from + " -> " + operation.path;
      return Fail("operation " + std::to_string(index) + " (" + operation.op + " " + path +
                  "): " + applied.error().Text());
    }
  }
  return WriteJson(patched, JsonLayout::Compact);
}

}  // namespace zelk::domain::services
