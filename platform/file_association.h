// File-association stand-in: the program Windows would open a file with (FindExecutable).
//   [HKEY_LOCAL_MACHINE\SOFTWARE\QvPlatform\FileAssociations]  ".xls"=sz:/opt/office/bin/sheets
// The file must exist (a relative name is looked for in `directory`). A file ending ".exe" (any letter
// case) is its own program. Any other file needs a program registered for its extension (the value
// named by the extension with its dot) that exists. No setting: no association.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

inline constexpr const char* kFileAssociationsKey = "SOFTWARE\\QvPlatform\\FileAssociations";

// Results as Windows gives them: above 32 the program was found; otherwise one of these.
inline constexpr int kFindExecutableFound = 42;
inline constexpr int kFindExecutableFileNotFound = 2; // SE_ERR_FNF
inline constexpr int kFindExecutableNoAssociation = 31; // SE_ERR_NOASSOC

// On success *program (when not null) receives the program's path.
int FindExecutable(std::string_view file, std::string_view directory, std::string* program);

} // namespace qv::platform
