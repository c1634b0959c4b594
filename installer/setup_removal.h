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

// Starts the copy with its path as the whole argument vector, without waiting; 0, or -1 (the copy
// and its folder are then removed). The copy runs in a session of its own: once unsetup has ended,
// the terminal belongs to the user's shell again, and a copy that stayed in it would be stopped at
// its key wait, or ended with the session, half-way through the removal. Its texts still reach the
// user through the inherited output; without a terminal its key wait goes on at once.
int StartRemovalCopy(const std::string& copy);

// Removes the running program's own file and folder, when they are a removal copy's: the file is
// named "_unsetup" in a folder of MakeRemovalCopy's name, owned by this user, mode 0700.
void RemoveOwnCopy();

} // namespace qv::setup
