#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "backend/base/error.h"

namespace zelk::domain::services {

// The JSON Schema (draft 4) of a JSON Patch document; put into the editing
// prompt and used to check the model's patches.
extern const std::string_view kJSONPatchSchema;

// Checks that the bytes are a JSON Patch document.
[[nodiscard]] Status validateJSONPatch(std::string_view patch);

// The text of the first ```json-patch block of the model's answer, trimmed.
[[nodiscard]] Result<std::string> extractJSONPatchFromResponse(std::string_view response);

// The text of the first ```json block of the model's answer, trimmed.
[[nodiscard]] Result<std::string> extractJSONFromResponse(std::string_view response);

// A patch decoded into its operations.
class JSONPatch {
 public:
  ~JSONPatch();
  [[nodiscard]] static Result<std::unique_ptr<JSONPatch>> Decode(std::string_view patch);

  // Applies the operations to a JSON document, in order and all or nothing,
  // and writes the result as compact JSON. "-" appends; negative indices count
  // from the end. An empty document is returned as it is. Errors name the
  // operation's index, op and path.
  [[nodiscard]] Result<std::string> Apply(std::string_view document) const;

 private:
  struct Operations;
  explicit JSONPatch(std::unique_ptr<Operations> operations);
  std::unique_ptr<Operations> operations_;
};

}  // namespace zelk::domain::services
