// The user's default locale name and the profile files of the original platform, for the engine's
// libraries (the client context, the object model's profile readers). In the platform layer, so
// that each library links the one copy of its own.
//
// User locale: a Windows-style name derived from the user's locale as found when the process
// started (LC_ALL, then LC_MESSAGES, then LANG, as they were before the engine wrote LANG):
// names beginning "ja" give "Japanese_Japan.932", any other "English_United States.1252"; no
// locale at all means it cannot be set. setlocale is never called (process-wide, not
// thread-safe), so "restore the previous locale" holds trivially.
//
// Profiles: a bare profile file name ("Zovediz.ini") names a file in the profile folder
// "windows" below the stand-in machine root, as a bare name names one in the Windows folder, and
// as there without regard to letter case: "ZovEdiz.ini" finds "Zovediz.ini"; a file that does not
// exist yet is created with the spelling given.
// Services are looked up by qv::platform::ServicePort, as everywhere in the tree.
// Sections and keys compare without letter case; values are trimmed of blanks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lumc {

// The name, or nullopt when the user's default locale cannot be set.
std::optional<std::string> UserDefaultLocaleName();

// Test seam: a fixed answer (nullopt inside means "cannot be set"); Reset goes back to the
// process's own locale.
void SetUserLocaleNameForTest(std::optional<std::string> name);
void ResetUserLocaleNameForTest();

inline constexpr const char* kProfileFolder = "windows";

// The full path of a profile file; a name with a '/' is taken as it is. A bare name takes the
// spelling of the profile folder's file that matches it without letter case (the first in name
// order when several do).
std::string ProfilePath(const std::string& file);

// The value of `key` in `section` of the profile file, or `fallback`; at most maxLength characters.
std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& fallback, size_t maxLength);

// Sets `key` in `section`, creating the file, the section or the key as needed. false on failure.
bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace lumc
