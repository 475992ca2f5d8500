#pragma once

#include <array>
#include <string_view>

namespace zelk::render {

// The endings of the files imported as pictures, sound and video clips, in
// lower case.
inline constexpr std::array<std::string_view, 3> kImageExtensions = {".png", ".jpg", ".jpeg"};
inline constexpr std::array<std::string_view, 5> kAudioExtensions = {".mp3", ".wav", ".ogg", ".m4a",
                                                                     ".aac"};
inline constexpr std::array<std::string_view, 5> kVideoExtensions = {".mp4", ".mov", ".m4v",
                                                                     ".webm", ".mkv"};

// Whether a file's name ends in one of those endings (any letter case).
[[nodiscard]] bool IsImageFile(std::string_view name);
[[nodiscard]] bool IsAudioFile(std::string_view name);
[[nodiscard]] bool IsVideoFile(std::string_view name);

}  // namespace zelk::render
