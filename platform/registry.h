// Registry stand-in: the machine's keys and values in one plain text file, "registry.txt" below the
// stand-in machine root. No file is an empty registry. The file reads like a .reg export:
//
//   # a comment line; blank lines are ignored
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Talvern\QvFennel\CurrentVersion]
//   "XQ FullPathName"=sz:/opt/qvfennel
//   "EventMessageFile"=expand_sz:%QVHOME%/lib/qvezrmsg.msg
//   "XQ InstallType"=dword:00000001
//   "StandardStart"=hex:00,00,0a,00,00,00,05,00,02,00,00,00,00,00,00,00
//   @=sz:the key's default value
//
// Key paths start with the hive (HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER) and are compared without
// regard to ASCII letter case, as Windows does; value names likewise. A value's data runs verbatim to
// the end of its line (no escapes), so a text value cannot hold CR or LF: writing one is refused.
// A line may end CR LF (the CR is not data). A hand-written text value that holds a CR (a line ending
// CR CR LF) is read with it, and every rewrite of the file keeps it: a rewrite changes no value read.
// dword data are 8 hex digits (a negative bias is its two's complement). Writers rewrite the whole
// file under a lock and rename it into place, so readers never see half a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

enum class RegHive { LocalMachine, CurrentUser };

// Value types with their Windows numbers.
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

// Results are Windows error numbers: 0 success, these on failure.
inline constexpr int kRegErrorFileNotFound = 2; // no such key or value
inline constexpr int kRegErrorInvalidData = 13; // a value that cannot be stored in the file
inline constexpr int kRegErrorWriteFault = 29;  // the file could not be written
inline constexpr int kRegErrorMoreData = 234;   // the value is longer than the caller's buffer

struct RegValue {
    uint32_t type = kRegSz;
    std::string data; // text for sz / expand_sz (no terminator), raw bytes for binary, 4 LE bytes for dword

    static RegValue Sz(std::string_view text) { return {kRegSz, std::string(text)}; }
    static RegValue ExpandSz(std::string_view text) { return {kRegExpandSz, std::string(text)}; }
    static RegValue Dword(uint32_t value);
    static RegValue Binary(std::string_view bytes) { return {kRegBinary, std::string(bytes)}; }
    uint32_t AsDword() const; // 0 unless 4 bytes
};

// Reads a value of `key` ("SOFTWARE\Talvern\..." below the hive); 0 or kRegErrorFileNotFound.
int RegQueryValue(RegHive hive, std::string_view key, std::string_view name, RegValue* out);
// As RegQueryValue, for a caller buffer of `max_bytes` (text values count their terminator):
// kRegErrorMoreData when the value does not fit.
int RegQueryValueBounded(RegHive hive, std::string_view key, std::string_view name, size_t max_bytes, RegValue* out);
bool RegKeyExists(RegHive hive, std::string_view key);

// Convenience readers: the text of an sz / expand_sz value, the number of a dword value.
std::optional<std::string> RegQueryString(RegHive hive, std::string_view key, std::string_view name);
std::optional<uint32_t> RegQueryDword(RegHive hive, std::string_view key, std::string_view name);
// A text value holding a whole number in `base` (as Windows keeps code pages and language ids),
// nullopt when missing, empty, 0, above `max` or not a number.
std::optional<uint32_t> RegQueryNumberText(RegHive hive, std::string_view key, std::string_view name, int base,
                                           uint32_t max);

// Writers (the installer's road). Creating or setting makes the key and the keys above it.
int RegCreateKey(RegHive hive, std::string_view key);
int RegSetValue(RegHive hive, std::string_view key, std::string_view name, const RegValue& value);
int RegDeleteValue(RegHive hive, std::string_view key, std::string_view name);
int RegDeleteKey(RegHive hive, std::string_view key); // the key with every key below it
// Direct sub-keys (their last component) and value names, in file order.
std::vector<std::string> RegEnumKeys(RegHive hive, std::string_view key);
std::vector<std::string> RegEnumValues(RegHive hive, std::string_view key);

// ExpandEnvironmentStrings: every %NAME% whose variable is set is replaced by its value; an unknown
// name, and a lone "%", stay as written.
std::string ExpandEnvironmentStrings(std::string_view text);

// The registry file's path below the machine root.
std::string RegistryFilePath();

} // namespace qv::platform
