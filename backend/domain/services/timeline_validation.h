#pragma once

#include <string_view>

#include "backend/base/error.h"
#include "backend/domain/models/timeline_data.h"

namespace zelk::domain::services {

// Validates a candidate timeline (JSON text) against the timeline schema (the
// YAML text) and decodes it. The error text says precisely what is wrong, since
// it is sent back to the model.
[[nodiscard]] Result<models::TimelineData> validateTimelineJSON(std::string_view candidate,
                                                                std::string_view schemaYaml);

// The YAML text of a schema as JSON text: quoted scalars stay strings, plain
// scalars follow YAML's core types.
[[nodiscard]] Result<std::string> YamlToJsonText(std::string_view yaml);

}  // namespace zelk::domain::services
