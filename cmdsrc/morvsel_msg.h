// Messages and file checks of the search command morvSelect.
//
// Every message is built from the query engine's catalogue and written with a line feed to
// standard error: "xmorv: <LEVEL>: <five digits>: <body>". Every message but the usage carries
// "select" last (the engine name, shown in parentheses at the end of the body). Once the search
// handle exists its log-file state is passed along, so the engine writes the message to its log
// file too. A number that is not five digits, has no catalogue entry, or whose placeholders do not
// fit the arguments gives the fallback text of message 03006 instead.
#pragma once

#include <stdio.h>

#include <string>

#include "q7mzQeva.h"

namespace qv::morvsel {

inline constexpr const char* kEngineName = "select";
inline constexpr const char* kCommandName = "morvselect";
inline constexpr const char* kUsage =
    "[ -s environment_file ] [ -i input_definition_file ] -q query_definition_file [ -o output_definition_file ]";
inline constexpr size_t kLogPathMax = 255; // bytes of a log file path

// File kinds named in messages.
enum class FileKind { kLog, kEnvironment, kQueryDef, kInputDef, kOutputDef };
const char* FileKindName(FileKind kind);

// System calls named in messages, by their numbers.
enum class SysCall {
    kOpen = 0,
    kStati64 = 1,
    kRead = 2,
    kWrite = 3,
    kClose = 4,
    kFopen = 5,
    kSetmode = 6,
    kLseek = 7,
    kRemove = 8,
    kOpendir = 9,
    kReaddir = 10,
    kFgets = 11,
    kFclose = 12,
};
const char* SysCallName(SysCall call);

// Builds the message of the five-digit number with the arguments (their types as the body's
// placeholders say) and writes it with a line feed to the stream (and to the log when given).
void qevaCmdPutMsg(FILE* stream, QevaLogFile* log, const char* number, int argc, ...);
// The same message's text, without its line feed and without writing it anywhere.
std::string qevaCmdMsgText(const char* number, int argc, ...);

// Message 03005 naming a place of this program.
void InternalError(QevaLogFile* log, int line);

// The message of a failed system call on a file of the kind.
void qevaCmdSysCallErrMsg(QevaLogFile* log, FileKind kind, const char* path, SysCall call, int error);

// The file must be readable and neither a folder nor a character device. 0, or -1 reported.
int qevaCmdCheckReadFile(QevaLogFile* log, const char* path, FileKind kind);
// An existing file must be neither a folder nor a character device, and the file must open for
// writing; a file created only for the check is removed. 0, or -1 reported.
int qevaCmdCheckWriteFile(QevaLogFile* log, const char* path, FileKind kind);
// After a failed handle allocation: 0 when a reason was found and reported, 1 when there is
// nothing to report (no path, or the path and its "_old" form pass the write check).
int qevaCmdCheckLogFile(const char* path);

} // namespace qv::morvsel
