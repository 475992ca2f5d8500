#pragma once

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string_view>

#include "backend/base/error.h"

namespace zelk::domain::services {

enum class SchemaDraft { Draft4, Draft7 };

// A JSON Schema compiled for validation. Format keywords are annotations only:
// they are never asserted.
class SchemaValidator {
 public:
  ~SchemaValidator();

  // Reads the schema's JSON text (the "add resource" step).
  [[nodiscard]] static Result<std::unique_ptr<SchemaValidator>> AddResource(std::string_view schemaJson,
                                                                            SchemaDraft draft);
  // Compiles the schema read by AddResource.
  [[nodiscard]] Status Compile();
  // Validates a value. The error names, for each failure, the location in the
  // value as a JSON Pointer, the failing keyword and the reason.
  [[nodiscard]] Status Validate(const nlohmann::json& instance) const;

 private:
  struct Impl;
  explicit SchemaValidator(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zelk::domain::services
