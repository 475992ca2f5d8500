#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// A mono 16-bit PCM WAV file around little-endian samples.
std::string MonoWav(const std::string& samples, uint32_t sampleRate);

// Appends a 16-bit sample in little-endian order.
void AppendSample(std::string& samples, int16_t value);

}  // namespace zelk
