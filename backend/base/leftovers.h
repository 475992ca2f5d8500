#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// What a zelk killed half way leaves behind, and how a later one finds it.
//
// A folder a running zelk works in (TempFolder) is held with a lock on the
// folder itself for as long as it exists; the lock goes with the process, so
// a folder nobody holds belongs to a run that is over.

// True when a running process holds the folder at `path`.
[[nodiscard]] bool FolderHeld(const std::string& path);

// Removes the folders "<prefix>XXXXXX" in `parent` (the system's temporary
// folder when empty) that are this user's, nobody holds and that are older
// than a minute (one that was just made may not be held yet), with the
// partial files of the output a rendering folder names (NoteOutput). Returns
// how many folders went.
int SweepTempFolders(const std::string& parent, const std::vector<std::string_view>& prefixes);

// Renderings make their private folders "<parent>/morvane-XXXXXX", the parent
// being MORVANE_TEMP_DIR when it is set, else the system's temporary folder;
// the folder's random part tags the partial files it writes beside its output.
inline constexpr std::string_view kRenderingFolderPrefix = "morvane-";
[[nodiscard]] std::string RenderingFolderParent();

// Notes in a rendering's folder the output its partial files lie beside, so
// that a sweep of the folder after a crash removes them too.
void NoteOutput(const std::string& folder, const std::string& outputPath);

// Removes the partial files of renderings to `outputPath` that are over: the
// hidden ".<name>.partial-XXXXXX<extension>" beside it (the video, and its
// subtitles) whose rendering folder nobody holds any more. Returns how many went.
int SweepPartialOutputs(const std::string& outputPath);

// True for the name of an atomic write's temporary file: ".<name>.tmp-XXXXXX".
[[nodiscard]] bool IsTemporaryFileName(std::string_view name);

// Removes the temporary files of atomic writes below `root`, `depth` folders
// deep at most, following no link. Only for a folder no other zelk is using.
// Returns how many went.
int SweepTemporaryFiles(const std::string& root, int depth);

// Takes the lock of a data folder for the rest of the process. When no other
// zelk uses the folder, `whileAlone` runs first, with the folder to itself
// (the time to sweep the leftovers of earlier runs), and the answer is true.
// Taking the folder this process already holds again answers false: its own
// files may be half written.
bool HoldDataFolder(const std::string& folder, const std::function<void()>& whileAlone);

}  // namespace zelk
