// The settings file of the tool set, qvezrconf.ini in the etc folder of the data folder, as the
// definition command reads and writes it:
//
//   [Directory]             NormalizeDir (key id 1), SecondaryDir, RestoreDir
//   [TrenholdiaKestrelix]   UserName (0x11), Password (0x12, the mode-4 cipher text)
//
// Setting a key deletes every key of its id from every section of exactly that name and then puts
// it first in the first such section (a new section at the end when there is none). All other
// sections and keys pass through; comments and empty lines are dropped, as by the common writer.
//
// The file is replaced whole and never rewritten in place: the new content goes to a temporary
// file in the same folder, is flushed to disk and renamed over the old file, so a failure leaves
// the old file as it was. The file has no world access (kSettingsMode); it keeps the owner and
// group of the file it replaces where the process may set them.
#pragma once

#include <string>

#include "al_inifile.h"

namespace qv::cnvtdef {

inline constexpr const char* kSettingsFile = "qvezrconf.ini";
inline constexpr const char* kDirectorySection = "Directory";
inline constexpr const char* kUserSection = "TrenholdiaKestrelix";
inline constexpr const char* kNormalizeDirKey = "NormalizeDir";
inline constexpr const char* kUserNameKey = "UserName";
inline constexpr unsigned kSettingsMode = 0640;

// <data folder>/etc and <data folder>/etc/qvezrconf.ini.
std::string SettingsFolder(const char* datapath);
std::string SettingsPath(const char* datapath);

// Creates the file empty when it does not exist; failures are left to the read that follows.
void CreateSettingsFile(const std::string& path);

// The values in effect: the last non-empty NormalizeDir of a [Directory] section and the last
// non-empty UserName of a [TrenholdiaKestrelix] section ("" when none); names compared exactly.
struct CurrentSettings {
    std::string dir;
    std::string user;
};
CurrentSettings ReadCurrent(const ALINIFILE* list);

// Deletes every key of `id` from the sections named `section`, then adds the new one; 0 or -1.
int SetKey(ALINIFILE* list, const char* section, uint32_t id, const char* value);

// Replaces the file at path with the list; 0, or -1 with the old file untouched.
int WriteSettings(const ALINIFILE* list, const std::string& path);

} // namespace qv::cnvtdef
