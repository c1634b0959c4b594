// ezrrtrc prints a binary trace file of a tool-set program as text: one line per record (number in
// the file, local time with microseconds, process and thread id, function and checkpoint), an
// optional comment from a comment file of "key=comment" lines, and a hexadecimal and character dump
// of the record's data.
//
//   ezrrtrc [-p pid] [-g gid] [-c cmtfile] [-L {EUC|SJIS|UTF8}] trcfile
//
// Without -c the comment file is $EZRRTRC_CMTDIR/<trace file name>.cmt when the variable is set.
// Exit codes: 0 done; 1, 2, 3, 8 -p, -g, -c, -L twice; 4 unknown option, missing value, -m or -s;
// 5 not exactly one trace file; 10 no buffer; 11 open error; 16 read error; 17 buffer not grown.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "al_ltrace_reader.h"

namespace qv::ezrrtrc {

inline constexpr size_t kCommentKeyMax = 31;
inline constexpr size_t kCommentTextMax = 255;
inline constexpr size_t kCommentPieceMax = 2046; // a longer line is read as several pieces
inline constexpr size_t kCommentPathMax = 511;
inline constexpr uint32_t kFirstBufferSize = 8192;
inline constexpr uint32_t kAprdataMinLength = 32; // outside these the record is in network order
inline constexpr uint32_t kAprdataMaxLength = 24576;
inline constexpr size_t kKindNameSize = 256;
inline constexpr const char* kCommentDirVariable = "EZRRTRC_CMTDIR";
inline constexpr const char* kAprdataMarker = "$aprdata";

enum ExitCode {
    kExitOk = 0,
    kExitPidTwice = 1,
    kExitGidTwice = 2,
    kExitCommentTwice = 3,
    kExitUsage = 4,
    kExitOperands = 5,
    kExitCodeTwice = 8,
    kExitMalloc = 10,
    kExitOpen = 11,
    kExitRead = 16,
    kExitRealloc = 17,
};

struct CommentEntry {
    char key[kCommentKeyMax + 1];
    char comment[kCommentTextMax + 1];
};

struct CommentTable {
    size_t count = 0;
    CommentEntry* entries = nullptr;
};

// Reads the comment file; 0 with the table (possibly empty), -1 when the file cannot be opened or
// memory is short (*table stays nullptr then).
int LoadCommentFile(CommentTable** table, const char* path);
void FreeCommentTable(CommentTable* table);
// The first entry whose key equals `key` exactly, or nullptr.
const CommentEntry* LookupComment(const CommentTable* table, std::string_view key);
// "AP_KIND_<name>(0x%04x)" or "unknown(0x%04x)" of the aprdata record at the start of the data;
// "unknown" for data too short to hold a kind. `out` holds kKindNameSize bytes.
void AprdataKindName(const unsigned char* data, uint32_t length, char* out);
void DumpTraceData(FILE* out, const unsigned char* data, uint32_t length);
void PrintTraceRecord(FILE* out, int number, const ALFTRCREC& record, const unsigned char* data,
                      const CommentTable* table);

// The whole command; standard output and standard error are passed in for the tests.
int EzrrtrcMain(int argc, char* argv[], FILE* out, FILE* err);

} // namespace qv::ezrrtrc
