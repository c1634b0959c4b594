// Message-table files and FormatMessage, in place of a resource-only library loaded as data.
//
// A message-table file is plain text, UTF-8, one message per line; loading it never runs code:
//
//   # comment lines and blank lines are ignored
//   <language><TAB><id as 0x%08X><TAB><text>
//   1033	0x80000C8A	Out of sequence numbers of the normalization log file. Command line=%1\r\n
//
// In the text "\r" "\n" "\t" "\\" stand for CR, LF, TAB and a backslash (the stored texts end with
// CR LF as a message compiler leaves them). All lines of one language form that language's table.
// A file named "x.dll" is looked for as "x.msg" (a name ending in ".dll" in any case).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

inline constexpr uint16_t kLanguageNeutral = 0;
inline constexpr uint16_t kLanguageEnglishUs = 1033;
inline constexpr int kErrorMessageNotFound = 317;           // ERROR_MR_MID_NOT_FOUND
inline constexpr int kErrorResourceLanguageNotFound = 1815; // ERROR_RESOURCE_LANG_NOT_FOUND
inline constexpr int kErrorNoUnicodeTranslation = 1113;     // the text has no form in the code page
inline constexpr int kMaxInsertNumber = 99;

struct MessageFile {
    std::map<uint16_t, std::map<uint32_t, std::string>> tables; // language -> id -> text (UTF-8)
};

// LoadLibraryEx(..., LOAD_LIBRARY_AS_DATAFILE): nullopt when the file cannot be read.
std::optional<MessageFile> LoadMessageFile(std::string_view path);
// Parses the text of a message-table file (lines that do not parse are skipped).
MessageFile ParseMessageFile(std::string_view content);

// FormatMessage(ALLOCATE_BUFFER | FROM_HMODULE | ARGUMENT_ARRAY | MAX_WIDTH_MASK 0xFF) for `id`:
// language 0 tries the thread's language, then 1033, then any table; another language must have a
// table (else 1815); an id missing from the chosen table gives 317. %1..%99 take the inserts as
// strings (an insert beyond the list is empty; insert text is never scanned again), %n gives CR LF,
// %0 ends the text, %% %. %! give the character itself; a plain line break of the text is dropped
// at its end and becomes a blank inside. The result is handed out in the ANSI code page (1113 when
// it has no form there). 0 on success with the text in *out.
int FormatMessageFromFile(const MessageFile& file, uint32_t id, uint16_t language,
                          const std::vector<std::string>& inserts, std::string* out);

} // namespace qv::platform
