/*
 * Builds a 44-byte WAV header (RIFF, a 16-byte PCM fmt chunk, a data chunk) in front of samples
 * that AppendSample packs as little-endian 16-bit values.
 */
#include "backend/base/wav.h"

namespace zelk {
namespace {
void PutLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}
}  // namespace

// The uint16 cast keeps the two's-complement bits, so -1 is written as 0xFF 0xFF.
void AppendSample(std::string& samples, int16_t value) { PutLittleEndian(samples, static_cast<uint16_t>(value), 2); }

std::string MonoWav(const std::string& samples, uint32_t sampleRate) {
  std::string wav = "RIFF";
  // The 36 counts every header byte after this size field, up to the data bytes.
  PutLittleEndian(wav, 36 + static_cast<uint32_t>(samples.size()), 4);
  wav += "WAVEfmt ";
  PutLittleEndian(wav, 16, 4);        // format chunk size
  PutLittleEndian(wav, 1, 2);         // PCM
  PutLittleEndian(wav, 1, 2);         // mono
  PutLittleEndian(wav, sampleRate, 4);
  PutLittleEndian(wav, sampleRate * 2, 4);
  PutLittleEndian(wav, 2, 2);         // block align
  PutLittleEndian(wav, 16, 2);        // bits per sample
  wav += "data";
  PutLittleEndian(wav, static_cast<uint32_t>(samples.size()), 4);
  return wav + samples;
}

}  // namespace zelk
