#pragma once

#include "backend/base/error.h"
#include "backend/domain/models/session_documents.h"

namespace zelk::domain::services {

// The frame sizes and rates a project may have: H.264 in 4:2:0 needs even
// sizes.
inline constexpr int64_t kMinimumFrameSide = 16;
inline constexpr int64_t kMaximumFrameSide = 7680;
inline constexpr int64_t kMinimumFps = 1;
inline constexpr int64_t kMaximumFps = 120;
// A caption's font size (0 leaves it to the frame) and outline, in pixels.
inline constexpr int64_t kMinimumCaptionSize = 8;
inline constexpr int64_t kMaximumCaptionSize = 400;
inline constexpr int64_t kMaximumCaptionOutline = 40;

// Refuses project settings the program cannot use, naming the field
// (settings.out_of_range): a frame size outside 16–7680 or odd, a frame rate
// outside 1–120, an unknown quality preset, a caption style out of range (a
// size, an outline, a colour that is not six hexadecimal digits, a position
// other than bottom, middle or top), and voices as CheckVoices refuses them.
[[nodiscard]] Status CheckProjectSettings(const models::ProjectSettingData& settings);

// Refuses voices without a label, with a negative style id, or with a scale
// outside what the speech engine accepts (speed 0.5–2, pitch −0.15–0.15,
// intonation 0–2, volume 0–2).
[[nodiscard]] Status CheckVoices(const std::map<std::string, models::VoiceSettings>& voices);

// The settings as they are stored: members that hold their defaults (the
// standard quality, no subtitles, an empty caption style) are left out, so
// that choosing the defaults again leaves the file as it was.
[[nodiscard]] models::ProjectSettingData NormalizeProjectSettings(models::ProjectSettingData settings);

}  // namespace zelk::domain::services
