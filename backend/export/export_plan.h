#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/base/error.h"
#include "backend/domain/models/resources_data.h"
#include "backend/domain/models/session_documents.h"
#include "backend/domain/models/timeline_data.h"
#include "backend/render/frame_calculator.h"
#include "backend/render/subtitles.h"

namespace zelk::exporting {

namespace models = domain::models;

// A media file the exported timeline uses: where it is now and the name it
// gets in the media folder beside the export.
struct ExportMedia {
  enum class Kind { Picture, Clip, Sound };
  Kind kind = Kind::Picture;
  std::string resourceId;
  std::string name;      // the resource's name, for people
  std::string source;    // absolute path of the session's file
  std::string file;      // its file name in the media folder, unique there
  int64_t frames = 0;    // its length at the project's rate; 0 for a picture
  int64_t channels = 0;  // of a sound: how many its file holds
};

// Where a picture or clip is drawn at one frame of its piece (counted from
// the piece's first frame): its box in pixels of the project's frame and how
// opaque it is.
struct Placement {
  int64_t frame = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double opacity = 1;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// A caption drawn by the target: its lines, their box and style.
struct Title {
  std::string text;  // lines joined by line feeds, as zelk lays them out
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  models::TextStyle style;
};

// One entry of a track: a stretch of a media file (or a title) from frame
// `start` of the timeline for `length` frames, `in` frames into the media.
struct Piece {
  std::optional<size_t> media;  // index into ExportPlan::media; none for a title
  std::optional<Title> title;
  int64_t start = 0;
  int64_t length = 0;
  int64_t in = 0;
  double volume = 1;
  int64_t fadeIn = 0;  // frames of sound rising from silence at its start
  int64_t fadeOut = 0;
  // Where a picture or clip is drawn, as keyframes (interpolated linearly in
  // between); empty when it fills the frame all along.
  std::vector<Placement> placement;
  // Frames of a dissolve from the piece before on the track, centred on this
  // piece's start (the piece before ends where this one starts).
  int64_t dissolve = 0;
};

struct Track {
  enum class Kind { Video, Audio };
  Kind kind = Kind::Video;
  std::string name;           // "V1", "A2"
  std::vector<Piece> pieces;  // in time order, none overlapping
};

// A motion or change of the timeline in a sentence naming what it is on and
// when ("the zoom in of “Beach” at 00:04"), and whether each format carries it.
struct Change {
  std::string text;
  bool inMlt = false;
  bool inOtio = false;
};

// A timeline as another editor receives it: frame-exact pieces on tracks at
// the project's rate, the media they use and what could not be carried over.
struct ExportPlan {
  models::VideoConfig video;
  int64_t frames = 0;  // the length of zelk's own video
  std::vector<ExportMedia> media;
  std::vector<Track> tracks;  // video tracks bottom to top, then audio tracks
  std::vector<Change> changes;
  std::vector<render::SubtitleCue> cues;
};

// The first frame of zelk's video at or after `milliseconds`: frame i is
// shown at i ÷ fps seconds, and an event is on show from its start time on.
[[nodiscard]] int64_t FirstFrameFrom(int64_t milliseconds, int64_t fps);

// Plans the export of a timeline. `resourcesFolder` is the session's folder of
// media files. Pictures, clips and titles are placed where zelk's frames draw
// them, frame by frame, so that every cut falls on the frame zelk's video
// shows it.
[[nodiscard]] Result<ExportPlan> PlanExport(render::IFrameCalculator& calculator,
                                            const models::ResourcesData& resources,
                                            const models::TimelineData& timeline,
                                            const models::ProjectSettingData& settings,
                                            const std::string& resourcesFolder);

// A time as minutes and seconds ("00:04"), as the export's sentences name it.
[[nodiscard]] std::string ClockText(int64_t milliseconds);

}  // namespace zelk::exporting
