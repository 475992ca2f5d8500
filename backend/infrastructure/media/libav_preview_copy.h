#pragma once

#include <stop_token>
#include <string>

#include "backend/base/error.h"

namespace zelk::infrastructure::media {

// Writes the preview's copy of a clip (see IVideoDecoding::WritePreviewCopy).
Status WritePreviewCopy(const std::string& path, const std::string& copyPath, int width, int height,
                        std::stop_token stop);

}  // namespace zelk::infrastructure::media
