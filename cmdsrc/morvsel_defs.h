// The four parameter files of the search command and how they are read.
//
// Every file is checked, opened in binary mode and read line by line with a buffer of
// kLineBufferSize bytes: a line may hold kLineMax bytes before its end (05515 beyond that); a CR
// before the LF is allowed. Empty and blank-only lines and "#" comments are skipped; any other
// line must start in its first column (05514 otherwise). Values take one of four forms:
//   word           ends at a blank, tab, "#", CR, LF or the end; quotes are ordinary characters
//   quoted         "..." with the text between the quotes (backslashes kept); with escapes on a
//                  backslash makes the next character part of the value, so \" does not close it
//   path           quoted (escapes off) when it begins with a quote, else a word without quotes
//   rest of line   up to CR, LF or the end, blanks, quotes and "#" included
// After a word, quoted value or path only blanks, tabs and a "#" comment may follow.
//
// Environment file (-s): `CharacterCode`, `InFileType`, `ANKmix`, `KNJmix`, `LabelLine` words,
// `SkipChar` quoted (escapes off), `SeparateChar` quoted (escapes on), `LogFile` path; keys in exact
// case. Query definition file (-q): "<n> <expression>", n 1 to 1000. Output definition file
// (-o): "<n>[>|>>] <path>". Input definition file (-i): `SchemaFile <path>` (once), `DataFile
// <path>`, or a line whose first word holds a path separator ("/", or "\" in hand-written
// files), read as a data file path from its first column.
#pragma once

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "q7mzQeva.h"

namespace qv::morvsel {

inline constexpr size_t kLineMax = 66560;
inline constexpr size_t kLineBufferSize = 66562;
inline constexpr int kQueryMax = 1000;

// Write modes of the engine's expression registration: a new file that begins with the input's
// label line; appended to (the label line only into an empty file); a new file of the hits alone.
inline constexpr int kWriteWithLabel = 0;
inline constexpr int kWriteAppend = 1;
inline constexpr int kWriteHitsOnly = 2;

struct EnvRecord {
    std::optional<std::string> character_code, in_file_type, skip_char, separate_char, log_file;
    int32_t ank_mix = 0;
    int32_t knj_mix = 0;
    int32_t label_line = 0;
};

struct QueryTable {
    std::vector<std::optional<std::string>> expressions = std::vector<std::optional<std::string>>(kQueryMax + 1);
    int count = 0;
};

struct OutputTable {
    std::vector<std::optional<std::string>> paths = std::vector<std::optional<std::string>>(kQueryMax + 1);
    std::vector<int> modes = std::vector<int>(kQueryMax + 1, 0);
    int count = -1; // -1: no output definition file
};

struct InputRecord {
    std::optional<std::string> schema;
    std::vector<std::string> data;
    int count = -1; // -1: no input definition file
};

// The default write mode: the label line first when LabelLine is 1, else the hits alone.
int DefaultWriteMode(const EnvRecord& env);

// Each reads its file (an empty path gives the empty record) and reports the first violation;
// 0 or -1.
int morvselReadEnvFile(const std::string& path, EnvRecord* env);
int morvselReadQueryDef(const std::string& path, QueryTable* table);
int morvselReadOutputDef(const std::string& path, OutputTable* table, const EnvRecord& env);
int morvselReadInputDef(const std::string& path, InputRecord* input);

} // namespace qv::morvsel
