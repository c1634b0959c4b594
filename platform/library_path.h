// Library-path setting of the stand-in machine: the folders searched for a library loaded by name
// after the program's folder and the deliverables' lib folder, before the system's default search.
//   [HKEY_LOCAL_MACHINE\SOFTWARE\QvPlatform\Loader]  "LibraryPath"=sz:/a/folder:/another
// Folders are separated by ":" or ";"; empty parts are skipped. The stand-ins of outside libraries
// live in a folder that only this setting names, so a test makes one missing by leaving it off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

inline constexpr const char* kLoaderKey = "SOFTWARE\\QvPlatform\\Loader";
inline constexpr const char* kLibraryPathValue = "LibraryPath";

std::vector<std::string> LibrarySearchFolders();
// Writes the setting (tests, the demo).
int SetLibrarySearchFolders(const std::vector<std::string>& folders);

// The Linux file name of a library name: a final ".dll" in any letter case, or no suffix at all,
// gives "lib<stem>.so" in the same folder ("b2wvgtad.dll" -> "libb2wvgtad.so"); a name that already
// ends in ".so" (or holds ".so.") stays as written.
std::string SharedObjectName(std::string_view name);

} // namespace qv::platform
