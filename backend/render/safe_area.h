#pragma once

#include "backend/domain/models/frame.h"
#include "backend/domain/models/session_documents.h"

namespace zelk::render {

namespace models = domain::models;

// The safe area of a frame of that size. A tall frame (9:16 and the like) is
// published on vertical platforms, whose interface covers a band at the top
// (account and menu), one at the bottom (description, sound and account
// name) and a column at the right (like, comment and share buttons); the box
// that stays clear is centred, so that centred captions stay centred. Other
// frames keep the usual title-safe margin of 5 % on every side.
[[nodiscard]] models::SafeAreaOverlay SafeAreaOf(const models::VideoConfig& video);

}  // namespace zelk::render
