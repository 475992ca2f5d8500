/*
 * Turns an ExportPlan into OpenTimelineIO JSON text. OtioDocument builds an OtioWriter over the
 * plan and media folder, asks it for the Timeline object and dumps it with four-space indentation;
 * ordered_json keeps keys in the order they are inserted. Timeline walks the plan's tracks, track
 * walks each track's pieces and adds gaps and transitions between them, and clip builds each
 * piece's media or generator reference. time and range give every frame count at the plan's frame
 * rate. The writer keeps references to the plan and the folder string, and OtioDocument uses it
 * only within one expression, while both are alive.
 */
#include "backend/export/otio_document.h"

#include <nlohmann/json.hpp>

namespace zelk::exporting {

namespace {

using nlohmann::ordered_json;

class OtioWriter {
 public:
  OtioWriter(const ExportPlan& plan, const std::string& mediaFolder)
      : plan_(plan), mediaFolder_(mediaFolder) {}

  // The root object: a Stack holding one Track per plan track, in plan order. It also stores the
  // frame size under metadata.zelk and sets the global start to frame 0.
  ordered_json Timeline(const std::string& name) const {
    ordered_json tracks = ordered_json::array();
    for (const Track& track : plan_.tracks) tracks.push_back(this->track(track));
    ordered_json stack = item("Stack.1", "tracks");
    stack["children"] = std::move(tracks);
    stack["source_range"] = nullptr;
    return {
        {"OTIO_SCHEMA", "Timeline.1"},
        {"metadata", {{"zelk", {{"width", plan_.video.width}, {"height", plan_.video.height}}}}},
        {"name", name},
        {"global_start_time", time(0)},
        {"tracks", std::move(stack)}};
  }

 private:
  // Frame counts become RationalTime values at the plan's fps, both stored as doubles; at 30 fps,
  // 45 frames is value 45 at rate 30, which is 1.5 s.
  ordered_json time(int64_t frames) const {
    return {{"OTIO_SCHEMA", "RationalTime.1"},
            {"rate", static_cast<double>(plan_.video.fps)},
            {"value", static_cast<double>(frames)}};
  }
  ordered_json range(int64_t start, int64_t length) const {
    return {
        {"OTIO_SCHEMA", "TimeRange.1"}, {"duration", time(length)}, {"start_time", time(start)}};
  }
  // The fields every OTIO item carries. Callers add source_range and, for containers, children
  // afterwards.
  static ordered_json item(const char* schema, const std::string& name) {
    return {{"OTIO_SCHEMA", schema},
            {"metadata", ordered_json::object()},
            {"name", name},
            {"effects", ordered_json::array()},
            {"markers", ordered_json::array()},
            {"enabled", true}};
  }

  ordered_json gap(int64_t length) const {
    ordered_json gap = item("Gap.1", "");
    gap["source_range"] = range(0, length);
    return gap;
  }

  // A piece with a title becomes a generator clip; any other piece is read as media, and its media
  // index must then be set.
  ordered_json clip(const Piece& piece) const {
    ordered_json reference;
    ordered_json zelk = ordered_json::object();
    std::string name;
    if (piece.title) {
      const Title& title = *piece.title;
      // The clip's name is the title's first line. When there is no newline, find returns npos and
      // substr(0, npos) keeps the whole text.
      name = title.text.substr(0, title.text.find('\n'));
      reference = {{"OTIO_SCHEMA", "GeneratorReference.1"},
                   {"metadata", ordered_json::object()},
                   {"name", ""},
                   {"available_range", nullptr},
                   {"generator_kind", "Title"},
                   {"parameters", {{"text", title.text}}}};
      zelk["title"] = {{"text", title.text},
                       {"x", title.x},
                       {"y", title.y},
                       {"width", title.width},
                       {"height", title.height},
                       {"fontSize", title.style.fontSize},
                       {"fontColor", title.style.fontColor},
                       {"align", title.style.align}};
    } else {
      // The index is dereferenced and used without a bounds check, so it must be valid in
      // plan_.media.
      const ExportMedia& media = plan_.media[*piece.media];
      name = media.name;
      // A media length of 0 or less writes a null available_range instead of a range.
      reference = {
          {"OTIO_SCHEMA", "ExternalReference.1"},
          {"metadata", ordered_json::object()},
          {"name", media.file},
          {"available_range", media.frames > 0 ? range(0, media.frames) : ordered_json(nullptr)},
          {"target_url", RelativeUrl(mediaFolder_ + "/" + media.file)}};
      // Only values that differ from the defaults are written, so a plain media clip ends up with
      // no zelk metadata at all (see the check below).
      if (piece.volume != 1) zelk["volume"] = piece.volume;
      if (piece.fadeIn > 0) zelk["fadeInFrames"] = piece.fadeIn;
      if (piece.fadeOut > 0) zelk["fadeOutFrames"] = piece.fadeOut;
      if (!piece.placement.empty()) {
        ordered_json keys = ordered_json::array();
        for (const Placement& key : piece.placement) {
          keys.push_back({{"frame", key.frame},
                          {"x", key.x},
                          {"y", key.y},
                          {"width", key.width},
                          {"height", key.height},
                          {"opacity", key.opacity}});
        }
        zelk["placement"] = std::move(keys);
      }
    }
    ordered_json clip = item("Clip.2", name);
    if (!zelk.empty()) clip["metadata"]["zelk"] = std::move(zelk);
    // The trimmed part of the source: with in 100 and length 50, the clip uses source frames 100
    // to 149.
    clip["source_range"] = range(piece.in, piece.length);
    clip["media_references"] = {{"DEFAULT_MEDIA", std::move(reference)}};
    clip["active_media_reference_key"] = "DEFAULT_MEDIA";
    return clip;
  }

  ordered_json track(const Track& track) const {
    ordered_json children = ordered_json::array();
    int64_t at = 0;
    for (const Piece& piece : track.pieces) {
      // A hole before the piece is filled with a gap. For example, if the previous piece ends at
      // 120 and this one starts at 150, a 30-frame gap is added.
      if (piece.start > at) children.push_back(gap(piece.start - at));
      // A dissolve sits between the two clips, centred on the cut.
      if (piece.dissolve > 0 && !children.empty() && piece.start == at) {
        // The dissolve is split around the cut, and the odd frame goes after it: a 25-frame
        // dissolve gives in_offset 12 and out_offset 13.
        const int64_t lead = piece.dissolve / 2;
        children.push_back({{"OTIO_SCHEMA", "Transition.1"},
                            {"metadata", ordered_json::object()},
                            {"name", ""},
                            {"in_offset", time(lead)},
                            {"out_offset", time(piece.dissolve - lead)},
                            {"transition_type", "SMPTE_Dissolve"}});
      }
      children.push_back(clip(piece));
      // Pieces are taken in the order given. A piece that starts before `at` gets neither a gap
      // nor a transition.
      at = piece.start + piece.length;
    }
    ordered_json out = item("Track.1", track.name);
    out["children"] = std::move(children);
    out["kind"] = track.kind == Track::Kind::Video ? "Video" : "Audio";
    out["source_range"] = nullptr;
    return out;
  }

  const ExportPlan& plan_;
  const std::string& mediaFolder_;
};

}  // namespace

// Works byte by byte, so a multi-byte UTF-8 character becomes several %XX escapes. Letters,
// digits, "-", ".", "_", "~" and "/" are kept, so folder separators survive; "My Clip.mp4" becomes
// "My%20Clip.mp4".
std::string RelativeUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url;
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      // The high four bits of the byte, then the low four bits, as uppercase hex digits.
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

std::string OtioDocument(const ExportPlan& plan, const std::string& mediaFolder,
                         const std::string& name) {
  return OtioWriter(plan, mediaFolder).Timeline(name).dump(4);
}

}  // namespace zelk::exporting
