#pragma once

// Small video clips made by FFmpeg for the tests: 3 seconds, 64 × 48 pixels,
// red for the first second, green for the next, blue for the last, with a
// 440 Hz tone of amplitude 0.5 beside them. FFmpeg must be installed.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "backend/base/process.h"

namespace zelk::testing {

enum class ClipKind {
  Colours,     // H.264 and AAC in MP4, 10 frames a second, a key frame every 1.5 s (0, 1.5)
  Rotated,     // the same, stored on its side and marked to be shown turned by 90°
  Variable,    // its frames come 2, then 25, then 5 a second (variable frame rate)
  Silent,      // no sound stream
  Matroska,    // a Matroska file, whatever its name
  SoundOnly,   // the tone alone, in MP4: no video stream
};

// The three colours of a clip, one a second.
struct ClipColour {
  int r, g, b;
};
inline constexpr ClipColour kClipColours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Writes a clip of `kind` to `path`.
inline ::testing::AssertionResult MakeClip(const std::string& path, ClipKind kind) {
  const auto colour = [](const char* name, int rate) {
    return std::string("color=c=") + name + ":s=64x48:r=" + std::to_string(rate) + ":d=1";
  };
  const int rates[3] = {kind == ClipKind::Variable ? 2 : 10, kind == ClipKind::Variable ? 25 : 10,
                        kind == ClipKind::Variable ? 5 : 10};
  std::string graph = colour("red", rates[0]) + "[a];" + colour("lime", rates[1]) + "[b];" + colour("blue", rates[2]) +
                      "[c];[a][b][c]concat=n=3:v=1:a=0";
  // On its side: the upright picture (its top half white, so that the turn
  // can be seen) stored turned a quarter to the right, and marked to be
  // turned back a quarter to the left when shown.
  if (kind == ClipKind::Rotated) graph += ",drawbox=x=0:y=0:w=64:h=24:c=white:t=fill,transpose=1";
  graph += "[v]";
  std::vector<std::string> arguments = {"-v", "error"};
  if (kind != ClipKind::SoundOnly) arguments.insert(arguments.end(), {"-filter_complex", graph});
  if (kind != ClipKind::Silent) {
    arguments.insert(arguments.end(), {"-f", "lavfi", "-i", "aevalsrc=0.5*sin(2*PI*440*t):s=44100:d=3"});
  }
  if (kind != ClipKind::SoundOnly) {
    arguments.insert(arguments.end(),
                     {"-map", "[v]", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "15", "-sc_threshold", "0"});
    if (kind == ClipKind::Variable) arguments.insert(arguments.end(), {"-fps_mode", "vfr"});
  }
  if (kind != ClipKind::Silent) arguments.insert(arguments.end(), {"-map", "0:a", "-c:a", "aac"});
  const std::string encoded = kind == ClipKind::Rotated ? path + ".upright.mp4" : path;
  arguments.insert(arguments.end(), {"-f", kind == ClipKind::Matroska ? "matroska" : "mp4", "-y", encoded});
  auto made = RunProcess("ffmpeg", arguments, {.capture = OutputCapture::Combined, .timeout = std::nullopt});
  // FFmpeg writes the turn as the track's display matrix when it copies.
  if (made && kind == ClipKind::Rotated) {
    made = RunProcess("ffmpeg",
                      {"-v", "error", "-i", encoded, "-c", "copy", "-metadata:s:v:0", "rotate=90", "-y", path},
                      {.capture = OutputCapture::Combined, .timeout = std::nullopt});
    std::remove(encoded.c_str());
  }
  if (!made) return ::testing::AssertionFailure() << "cannot make " << path << ": " << made.error().Text();
  return ::testing::AssertionSuccess();
}

}  // namespace zelk::testing
