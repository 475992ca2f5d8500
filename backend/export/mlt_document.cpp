/*
 * Turns an ExportPlan into an MLT XML document, returned as text. MltWriter streams elements
 * through XmlOut in a fixed order: the profile, a black background producer and its playlist, then
 * for each track its pieces' producers, any dissolve tractors and the track's playlist, and last
 * the main tractor that stacks the playlists and joins them with transitions. Producers, dissolves
 * and playlists get ids from counters and track indexes, and later elements refer to them by those
 * ids. A failed element, attribute or text call is remembered and turns the whole result into an
 * error at the end.
 */
#include "backend/export/mlt_document.h"

#include <libxml/xmlwriter.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "backend/base/json_writer.h"
#include "backend/base/text.h"

namespace zelk::exporting {

namespace {

// Rounds to thousandths before formatting, so 1.23456 is written as 1.235.
std::string Number(double value) {
  std::string text;
  AppendJsonNumber(text, std::round(value * 1000) / 1000);
  return text;
}

// libxml2's text writer into a memory buffer; every call is checked once, at
// the end, by the writer's state.
class XmlOut {
 public:
  // If the buffer or the writer cannot be made, writer_ stays null and every later call records a
  // failure, so Finish returns an error.
  XmlOut()
      : buffer_(xmlBufferCreate()),
        writer_(buffer_ ? xmlNewTextWriterMemory(buffer_, 0) : nullptr) {
    if (writer_) {
      xmlTextWriterSetIndent(writer_, 1);
      xmlTextWriterSetIndentString(writer_, reinterpret_cast<const xmlChar*>("  "));
      check(xmlTextWriterStartDocument(writer_, "1.0", "utf-8", nullptr));
    }
  }
  ~XmlOut() {
    if (writer_) xmlFreeTextWriter(writer_);
    if (buffer_) xmlBufferFree(buffer_);
  }
  XmlOut(const XmlOut&) = delete;
  XmlOut& operator=(const XmlOut&) = delete;

  void Open(const char* name) { check(writer_ ? xmlTextWriterStartElement(writer_, X(name)) : -1); }
  void Close() { check(writer_ ? xmlTextWriterEndElement(writer_) : -1); }
  void Attribute(const char* name, const std::string& value) {
    check(writer_ ? xmlTextWriterWriteAttribute(writer_, X(name), X(value.c_str())) : -1);
  }
  void Attribute(const char* name, int64_t value) { Attribute(name, std::to_string(value)); }
  // <property name="NAME">VALUE</property>
  void Property(const char* name, const std::string& value) {
    Open("property");
    Attribute("name", name);
    check(writer_ ? xmlTextWriterWriteString(writer_, X(value.c_str())) : -1);
    Close();
  }
  void Property(const char* name, int64_t value) { Property(name, std::to_string(value)); }

  Result<std::string> Finish() {
    check(writer_ ? xmlTextWriterEndDocument(writer_) : -1);
    if (!ok_) return Fail("failed to write the MLT document");
    xmlFreeTextWriter(writer_);  // flushes into the buffer
    // Clearing writer_ lets the destructor free only the buffer; a second Finish then fails.
    writer_ = nullptr;
    return std::string(reinterpret_cast<const char*>(xmlBufferContent(buffer_)),
                       static_cast<size_t>(xmlBufferLength(buffer_)));
  }

 private:
  static const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
  // ok_ latches: once any call returns a negative code it stays false.
  void check(int result) { ok_ = ok_ && result >= 0; }

  xmlBufferPtr buffer_;
  xmlTextWriterPtr writer_;
  bool ok_ = true;
};

// A volume (0 … 1) in decibels, as MLT's volume filter takes it.
std::string Decibels(double volume) {
  // Volumes at or below 0.00001 (exactly -100 dB) get -100 rather than the log of zero; 0.5 gives
  // -6.021.
  if (volume <= 0.00001) return "-100";
  return Number(20 * std::log10(volume));
}

// "#RRGGBB" (or "RRGGBB") as MLT's "#AARRGGBB".
std::string Colour(const std::string& rgb, const char* alpha = "ff") {
  // Anything but six digits after an optional '#' falls back to white: "#1a2b3c" gives
  // "#ff1a2b3c", "abc" gives "#ffffffff".
  const std::string digits = !rgb.empty() && rgb.front() == '#' ? rgb.substr(1) : rgb;
  return std::string("#") + alpha + (digits.size() == 6 ? digits : "ffffff");
}

class MltWriter {
 public:
  MltWriter(const ExportPlan& plan, const std::string& mediaFolder)
      : plan_(plan), mediaFolder_(mediaFolder) {}

  Result<std::string> Write(const std::string& title) {
    xml_.Open("mlt");
    xml_.Attribute("LC_NUMERIC", "C");
    xml_.Attribute("title", title);
    xml_.Attribute("producer", "main");
    profile();
    // The last frame index of the video, clamped so an empty plan still gets a one-frame
    // background: 250 frames give out 249.
    const int64_t last = std::max<int64_t>(0, plan_.frames - 1);
    xml_.Open("producer");
    xml_.Attribute("id", "black");
    xml_.Attribute("in", 0);
    xml_.Attribute("out", last);
    xml_.Property("length", std::max<int64_t>(1, plan_.frames));
    xml_.Property("resource", "#ff000000");
    xml_.Property("mlt_service", "color");
    xml_.Close();
    xml_.Open("playlist");
    xml_.Attribute("id", "background");
    entry("black", 0, last);
    xml_.Close();
    // Every track's producers and playlist are written before the tractor, which names them
    // playlist0, playlist1 … in plan order.
    for (size_t t = 0; t < plan_.tracks.size(); ++t) track(plan_.tracks[t], t);
    xml_.Open("tractor");
    xml_.Attribute("id", "main");
    xml_.Attribute("in", 0);
    xml_.Attribute("out", last);
    xml_.Property("shotcut", 1);
    // The background is the tractor's track 0, so plan track t becomes tractor track t + 1.
    xml_.Open("track");
    xml_.Attribute("producer", "background");
    xml_.Close();
    for (size_t t = 0; t < plan_.tracks.size(); ++t) {
      xml_.Open("track");
      xml_.Attribute("producer", "playlist" + std::to_string(t));
      // A video track's playlist contributes only picture and an audio track's only sound.
      xml_.Attribute("hide", plan_.tracks[t].kind == Track::Kind::Video ? "audio" : "video");
      xml_.Close();
    }
    // Each video track is laid over everything below it; each audio track
    // is added to the sound.
    for (size_t t = 0; t < plan_.tracks.size(); ++t) {
      const bool video = plan_.tracks[t].kind == Track::Kind::Video;
      xml_.Open("transition");
      xml_.Property("a_track", 0);
      xml_.Property("b_track", static_cast<int64_t>(t + 1));
      xml_.Property("mlt_service", video ? "affine" : "mix");
      xml_.Property("always_active", 1);
      if (!video) xml_.Property("sum", 1);
      xml_.Close();
    }
    xml_.Close();
    xml_.Close();
    return xml_.Finish();
  }

 private:
  void profile() {
    const models::VideoConfig& video = plan_.video;
    // For 1920×1080 the divisor is 120, giving a display aspect of 16:9.
    const int64_t divisor = std::gcd(video.width, video.height);
    xml_.Open("profile");
    xml_.Attribute("description", std::to_string(video.width) + "x" + std::to_string(video.height) +
                                      " " + std::to_string(video.fps) + " fps");
    xml_.Attribute("width", video.width);
    xml_.Attribute("height", video.height);
    xml_.Attribute("progressive", 1);
    xml_.Attribute("sample_aspect_num", 1);
    xml_.Attribute("sample_aspect_den", 1);
    xml_.Attribute("display_aspect_num", video.width / divisor);
    xml_.Attribute("display_aspect_den", video.height / divisor);
    // The rate is written as fps over 1, so only whole frame rates can be expressed.
    xml_.Attribute("frame_rate_num", video.fps);
    xml_.Attribute("frame_rate_den", 1);
    xml_.Attribute("colorspace", 709);
    xml_.Close();
  }

  void entry(const std::string& producer, int64_t in, int64_t out) {
    xml_.Open("entry");
    xml_.Attribute("producer", producer);
    xml_.Attribute("in", in);
    xml_.Attribute("out", out);
    xml_.Close();
  }

  void blank(int64_t length) {
    // Zero or negative gaps, as between abutting pieces, write nothing.
    if (length <= 0) return;
    xml_.Open("blank");
    xml_.Attribute("length", length);
    xml_.Close();
  }

  // One producer per piece, carrying the piece's own filters.
  std::string producer(const Piece& piece) {
    // Ids come from one counter per writer, producer0, producer1 …, one per piece across all
    // tracks.
    const std::string id = "producer" + std::to_string(producers_++);
    xml_.Open("producer");
    xml_.Attribute("id", id);
    // At least as long as the video and as the piece's end in its media, which leaves frames past
    // the piece's end for a following dissolve to read.
    int64_t length = std::max<int64_t>(plan_.frames, piece.in + piece.length);
    // A title is a fully transparent colour producer carrying a text filter, so only the text
    // shows over the tracks below.
    if (piece.title) {
      xml_.Attribute("in", 0);
      xml_.Attribute("out", length - 1);
      xml_.Property("length", length);
      xml_.Property("resource", "#00000000");
      xml_.Property("mlt_service", "color");
      title(*piece.title);
      if (!piece.placement.empty()) placement(piece);
      xml_.Close();
      return id;
    }
    const ExportMedia& media = plan_.media[*piece.media];
    // Clips and sounds take their own media length instead (still covering the piece), while a
    // picture keeps the length computed above.
    if (media.kind != ExportMedia::Kind::Picture)
      length = std::max(media.frames, piece.in + piece.length);
    xml_.Attribute("in", 0);
    xml_.Attribute("out", length - 1);
    xml_.Property("length", length);
    xml_.Property("resource", mediaFolder_ + "/" + media.file);
    // Services that need no display: Qt's would not run without one.
    xml_.Property("mlt_service", media.kind == ExportMedia::Kind::Picture ? "pixbuf" : "avformat");
    // A clip contributes only picture and a sound only audio.
    if (media.kind == ExportMedia::Kind::Clip) xml_.Property("audio_index", -1);
    if (media.kind == ExportMedia::Kind::Sound) xml_.Property("video_index", -1);
    xml_.Property("shotcut:caption", media.name);
    if (!piece.placement.empty()) placement(piece);
    // Only sounds get a volume filter; pieces of other kinds never write volume or fades.
    if (media.kind == ExportMedia::Kind::Sound) volume(piece, media);
    xml_.Close();
    return id;
  }

  // The piece's box as keyframes of the affine filter and its opacity as
  // keyframes of the brightness filter's alpha, counted from the piece's
  // first frame.
  void placement(const Piece& piece) {
    std::string rect, alpha;
    bool opaque = true;
    for (const Placement& key : piece.placement) {
      // Keys are written as FRAME=VALUE joined by semicolons after the first, e.g. rect "0=X Y W H
      // 1;30=X Y W H 1" and alpha "0=1;30=0.5".
      const std::string at = (rect.empty() ? "" : ";") + std::to_string(key.frame) + "=";
      // The rect's fifth field is fixed at 1; opacity goes only into the brightness filter's
      // alpha.
      rect += at + Number(key.x) + " " + Number(key.y) + " " + Number(key.width) + " " +
              Number(key.height) + " 1";
      alpha += at + Number(key.opacity);
      opaque = opaque && key.opacity == 1;
    }
    // The brightness filter is written only when some key is not fully opaque, and always before
    // the affine filter.
    if (!opaque) {
      filter(piece, "brightness");
      xml_.Property("level", 1);
      xml_.Property("alpha", alpha);
      xml_.Property("shotcut:filter", "brightnessOpacity");
      xml_.Close();
    }
    filter(piece, "affine");
    xml_.Property("background", "color:#00000000");
    xml_.Property("transition.rect", rect);
    xml_.Property("transition.fill", 1);
    xml_.Property("transition.distort", 1);
    xml_.Property("shotcut:filter", "affineSizePosition");
    xml_.Close();
  }

  // Opens a filter over the piece's stretch of its producer.
  void filter(const Piece& piece, const char* service) {
    xml_.Open("filter");
    // in and out are in the producer's frames, piece.in through piece.in + length − 1; the element
    // stays open for the caller's properties and Close.
    xml_.Attribute("in", piece.in);
    xml_.Attribute("out", piece.in + piece.length - 1);
    xml_.Property("mlt_service", service);
  }

  // The piece's volume and fades. MLT turns a mono file into stereo 3 dB
  // lower on each side, where zelk's mix puts it on both at full level, so a
  // mono file is raised by as much.
  void volume(const Piece& piece, const ExportMedia& media) {
    const double mono = media.channels == 1 ? std::sqrt(2.0) : 1.0;
    // No filter at all when the effective level is exactly 1 and there are no fades; a mono file
    // at volume 1 still gets a level of about 3.01 dB.
    if (piece.volume * mono == 1 && piece.fadeIn <= 0 && piece.fadeOut <= 0) return;
    const std::string level = Decibels(piece.volume * mono);
    std::string keys;
    // Fades run between -60 dB and the level: length 100, volume 0.5 stereo, fadeIn 10 and fadeOut
    // 20 give "0=-60;10=-6.021;79=-6.021;99=-60".
    if (piece.fadeIn > 0) keys += "0=-60;" + std::to_string(piece.fadeIn) + "=" + level;
    if (piece.fadeOut > 0) {
      // Without a fade in the keys begin with 0=LEVEL so the level holds until the fade out
      // starts; that start is clamped at 0 when the fade is longer than the piece.
      keys += (keys.empty() ? "0=" + level : "") + ";" +
              std::to_string(std::max<int64_t>(0, piece.length - 1 - piece.fadeOut)) + "=" + level +
              ";" + std::to_string(piece.length - 1) + "=-60";
    }
    filter(piece, "volume");
    xml_.Property("level", keys.empty() ? level : keys);
    xml_.Close();
  }

  void title(const Title& title) {
    const models::TextStyle& style = title.style;
    // The text filter has no in or out, so it runs over the whole transparent producer.
    xml_.Open("filter");
    xml_.Property("mlt_service", "text");
    xml_.Property("argument", title.text);
    xml_.Property("geometry", Number(title.x) + " " + Number(title.y) + " " + Number(title.width) +
                                  " " + Number(title.height) + " 1");
    xml_.Property("family", "Noto Sans JP");
    xml_.Property("size", style.fontSize);
    xml_.Property("weight", 500);
    xml_.Property("fgcolour", Colour(style.fontColor));
    xml_.Property("bgcolour", style.backgroundColor ? Colour(*style.backgroundColor) : "#00000000");
    // An outline is written only for a positive border width, in black when no border colour is
    // set.
    if (style.borderWidth && *style.borderWidth > 0) {
      xml_.Property("olcolour", Colour(style.borderColor.value_or("000000")));
      xml_.Property("outline", *style.borderWidth);
    }
    // Any alignment other than center or right becomes left.
    xml_.Property("halign",
                  style.align == "center" || style.align == "right" ? style.align : "left");
    xml_.Property("valign", "top");
    xml_.Property("pad", 0);
    xml_.Close();
  }

  // A dissolve from `before` into `after`: both play in a small tractor of
  // two tracks joined by a luma transition, as editors write a crossfade.
  std::string dissolve(const std::string& before, const Piece& a, const std::string& after,
                       const Piece& b, int64_t lead) {
    // Ids come from their own counter, transition0, transition1 …, apart from the producers'.
    const std::string id = "transition" + std::to_string(transitions_++);
    const int64_t length = b.dissolve;
    xml_.Open("tractor");
    xml_.Attribute("id", id);
    xml_.Attribute("in", 0);
    xml_.Attribute("out", length - 1);
    xml_.Property("shotcut:transition", "lumaMix");
    // fromA is a's media frame at timeline frame b.start − lead: with a at 0, in 0, length 100, b
    // at 100 and a 10-frame dissolve (lead 5), a plays 95…104, past its piece's end.
    const int64_t fromA = a.in + (b.start - lead - a.start);
    xml_.Open("track");
    xml_.Attribute("producer", before);
    xml_.Attribute("in", fromA);
    xml_.Attribute("out", fromA + length - 1);
    xml_.Close();
    // b starts lead frames before its in point: with b.in 5 and lead 5 it plays 0…9; when b.in is
    // below lead the start is clamped at 0.
    const int64_t fromB = std::max<int64_t>(0, b.in - lead);
    xml_.Open("track");
    xml_.Attribute("producer", after);
    xml_.Attribute("in", fromB);
    xml_.Attribute("out", fromB + length - 1);
    xml_.Close();
    xml_.Open("transition");
    xml_.Attribute("in", 0);
    xml_.Attribute("out", length - 1);
    xml_.Property("a_track", 0);
    xml_.Property("b_track", 1);
    xml_.Property("mlt_service", "luma");
    xml_.Close();
    xml_.Close();
    return id;
  }

  // All producers of the track are written first, since the dissolves and the playlist name them
  // by id.
  void track(const Track& track, size_t index) {
    std::vector<std::string> ids;
    for (const Piece& piece : track.pieces) ids.push_back(producer(piece));
    // The stretch of each piece that plays alone, between its dissolves.
    std::vector<std::pair<int64_t, int64_t>> alone;
    for (const Piece& piece : track.pieces)
      alone.emplace_back(piece.start, piece.start + piece.length);
    std::vector<std::string> dissolves(track.pieces.size());
    for (size_t k = 1; k < track.pieces.size(); ++k) {
      const Piece& b = track.pieces[k];
      if (b.dissolve <= 0) continue;
      // lead is the part before the cut, rounded down: a 9-frame dissolve takes 4 frames before
      // b.start and 5 after, so a plays alone until b.start − 4 and b from b.start + 5.
      const int64_t lead = b.dissolve / 2;
      dissolves[k] = dissolve(ids[k - 1], track.pieces[k - 1], ids[k], b, lead);
      alone[k - 1].second = b.start - lead;
      alone[k].first = b.start + (b.dissolve - lead);
    }
    xml_.Open("playlist");
    xml_.Attribute("id", "playlist" + std::to_string(index));
    xml_.Property(track.kind == Track::Kind::Video ? "shotcut:video" : "shotcut:audio", 1);
    xml_.Property("shotcut:name", track.name);
    // at is the timeline frame the playlist's entries have reached so far.
    int64_t at = 0;
    for (size_t k = 0; k < track.pieces.size(); ++k) {
      const Piece& piece = track.pieces[k];
      // The dissolve entry starts where the previous piece's alone stretch ended, so it fills the
      // frames up to this piece's alone start.
      if (!dissolves[k].empty()) {
        entry(dissolves[k], 0, piece.dissolve - 1);
        at += piece.dissolve;
      }
      blank(alone[k].first - at);
      // Skips the frames the dissolve already played: an alone start of 105 for a piece at 100
      // with in 0 begins at media frame 5.
      const int64_t in = piece.in + (alone[k].first - piece.start);
      // A piece whose dissolves cover all of it gets no entry of its own.
      if (alone[k].second > alone[k].first)
        entry(ids[k], in, in + alone[k].second - alone[k].first - 1);
      at = std::max(at, alone[k].second);
    }
    xml_.Close();
  }

  const ExportPlan& plan_;
  // Held by reference like plan_, so the writer must not outlive its arguments.
  const std::string& mediaFolder_;
  XmlOut xml_;
  int producers_ = 0;
  int transitions_ = 0;
};

}  // namespace

// Each call builds a new writer, because one Finish uses up a writer's XmlOut.
Result<std::string> MltDocument(const ExportPlan& plan, const std::string& mediaFolder,
                                const std::string& title) {
  return MltWriter(plan, mediaFolder).Write(title);
}

}  // namespace zelk::exporting
