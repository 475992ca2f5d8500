#pragma once

#include <string>

#include "backend/base/error.h"
#include "backend/export/export_plan.h"

namespace zelk::exporting {

// The plan as an MLT XML document (what Shotcut and Kdenlive open and `melt`
// renders): a black background track, video tracks composited bottom to top,
// audio tracks mixed in, media named relative to the document's folder as
// `mediaFolder`/file. Placements are affine keyframes (opacity the
// brightness filter's alpha), dissolves luma transitions, volumes and sound fades volume filters,
// titles text filters.
[[nodiscard]] Result<std::string> MltDocument(const ExportPlan& plan,
                                              const std::string& mediaFolder,
                                              const std::string& title);

}  // namespace zelk::exporting
