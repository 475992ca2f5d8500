#pragma once

#include <string>

#include "backend/export/export_plan.h"

namespace zelk::exporting {

// The plan as an OpenTimelineIO document (Timeline.1 → Stack.1 → Track.1 →
// Clip.2, Gap.1 and Transition.1, times as RationalTime.1 at the project's
// rate): media as ExternalReference.1 with URLs relative to the document's
// folder (`mediaFolder`/file), titles as clips of a GeneratorReference.1 with
// their text in the metadata, dissolves as SMPTE_Dissolve transitions, and
// what OpenTimelineIO has no field for (volumes, sound fades, placements) in
// each clip's "zelk" metadata.
[[nodiscard]] std::string OtioDocument(const ExportPlan& plan, const std::string& mediaFolder,
                                       const std::string& name);

// A path as the relative URL OpenTimelineIO stores: each part percent-encoded
// except the unreserved characters.
[[nodiscard]] std::string RelativeUrl(const std::string& path);

}  // namespace zelk::exporting
