#pragma once

#include "backend/base/error.h"
#include "backend/domain/models/session_documents.h"

namespace zelk::domain::services {

// Refuses project settings the program cannot use, naming the field: a voice
// without a label, a negative style id, or a scale outside what the speech
// engine accepts (speed 0.5–2, pitch −0.15–0.15, intonation 0–2, volume 0–2).
[[nodiscard]] Status CheckProjectSettings(const models::ProjectSettingData& settings);

}  // namespace zelk::domain::services
