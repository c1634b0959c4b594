// The removal copy. The removal deletes the folder that holds the removal program itself, so
// "unsetup" copies itself to a private temporary folder as "_unsetup", starts that copy without
// waiting and ends; the copy deletes the tool set and, last, itself and its folder.
//
// The folder is made by mkdtemp (mode 0700) below $TMPDIR or /tmp, so no other local user can put
// another program in the copy's place between the copy and its start.
#pragma once

#include <string>

namespace qv::setup {

inline constexpr const char* kRemovalFolderPrefix = "qvezr-unsetup.";
inline constexpr const char* kDefaultTempFolder = "/tmp";

// Copies `program` into a new private folder as "_unsetup" (mode 0700); the copy's path, or "" on
// failure (nothing is left behind).
std::string MakeRemovalCopy(const std::string& program);

// Runs the copy with its path as the whole argument vector and waits for its end, so unsetup returns
// when the removal is done (a running program's files can be removed here, so nothing of unsetup
// stands in the copy's way): 0 with the copy's exit code in *exit_code, or -1 when it cannot be
// started (the copy and its folder are then removed). The copy runs in a session of its own: off
// the terminal, its key wait goes on at once and it cannot be stopped at it half-way through the
// removal; its texts still reach the user through the inherited output.
int RunRemovalCopy(const std::string& copy, int* exit_code);

// Removes the running program's own file and folder, when they are a removal copy's: the file is
// named "_unsetup" in a folder of MakeRemovalCopy's name, owned by this user, mode 0700.
void RemoveOwnCopy();

} // namespace qv::setup
