#pragma once

// The filter graph of a mix, shared by the sound track and its measuring:
// what the audio maker builds and the pieces of FFmpeg text both use.

#include <cstdint>
#include <string>
#include <vector>

#include "backend/render/audio_maker.h"

namespace zelk::render {

// What one chain of a mix plays and when it is heard, in milliseconds of the
// track.
struct PlayedSound {
  SoundSource kind = SoundSource::Audio;
  std::string resourceId;
  size_t event = 0;  // an audio event's place among the mix's events
  int64_t from = 0;
  int64_t until = 0;
};

// A mix as FFmpeg's filter graph: its inputs and one chain per clip, each
// labelled [aN] (N its place), the speech chains and the others listed apart.
struct AudioMaker::Graph {
  std::vector<std::string> inputs;  // the -vn/-i arguments
  std::vector<std::string> chains;
  std::vector<PlayedSound> played;  // what each chain plays
  std::string speechLabels;
  std::string otherLabels;
  size_t speechCount = 0;
  size_t otherCount = 0;
  std::string allLabels;
  size_t count = 0;
};

// Every chain is padded to the full length, so a mix must not divide the
// inputs by their number: each clip keeps the volume its event sets.
inline std::string Mix(const std::string& labels, size_t count) {
  return labels + "amix=inputs=" + std::to_string(count) +
         ":duration=longest:dropout_transition=0:normalize=0";
}

// What is not speech is pressed down while the speech is loud: about 15 dB
// under ordinary speech, back within a third of a second of its end. The
// compressor hears only the speech, so sounds ducked one by one are ducked
// exactly as their sum is.
inline constexpr const char* kDucking =
    "sidechaincompress=threshold=0.01:ratio=10:attack=10:release=350";

// The chains of a graph followed by `tail`, one filter graph text.
inline std::string GraphText(const std::vector<std::string>& chains, const std::string& tail) {
  std::string text;
  for (const std::string& chain : chains) text += chain + "; ";
  return text + tail;
}

}  // namespace zelk::render
