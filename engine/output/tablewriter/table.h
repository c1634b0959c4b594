// The table writer's state behind one handle, and the pieces its open, record and close steps share.
//
// A handle lives from PUMHIOPN2 (or PUMH1_SJ_StartMemoryMode) to PUMHICLS2 (or, in memory mode, to
// PUMH1_SJ_EndMemoryMode). Buffers whose size follows from the table (the line buffer, the converter's
// work area) are segments of the caller's engine context; the memory output is a global block, since
// its caller takes it over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lumcsysc.h"
#include "lumh.h"

namespace lumh {

// Column data types of the result.
enum ColumnType : int16_t {
    kSmallInt = 21,
    kInt = 22,
    kInt23 = 23,
    kZoned = 31,
    kPacked32 = 32,
    kPacked33 = 33,
    kPacked34 = 34,
    kPacked = 40,
    kFloat = 51,
    kDouble = 52,
    kFixedWidth61 = 61,
    kFixedWidth62 = 62,
    kChar = 81,
    kVarChar = 82,
    kNChar = 91,
    kVarNChar = 92
};

// Base kinds after the variants are mapped.
enum Kind : int { kCsv = 1, kSeparated = 2, kSylk = 3, kSheet80 = 4, kSheetInt = 5, kFixed = 6, kBiff = 7, kSylkPicture = 18 };

enum QuoteMode : int { kQuoteText = 0, kQuoteAll = 1, kQuoteNone = 2 };

enum ErrorState : int { kErrorNone = 0, kErrorOpen = 16, kErrorWrite = 32 };

inline constexpr int kMaxSheetColumns = 256;
inline constexpr int kMaxSheetLines = 8192;
// BIFF worksheet records carry 16-bit row numbers and a 16-bit row total in DIMENSIONS, so a sheet
// holds rows 0..65534; rows beyond are refused (rcode 20), never written under a wrapped number.
inline constexpr int kMaxBiffLines = 0xFFFF;
inline constexpr size_t kWritePiece = 8192;
inline constexpr int kNumberField = 60;     // an edited number is right-aligned in this many bytes
inline constexpr int kMaxRuleWidth = 240;   // widths in the worksheet headers are cut here
inline constexpr size_t kMemoryStep = 1025; // memory output: first size and growth beyond the need

// A column as the writer uses it: its description and the caller's work item.
struct Column {
    int index = 0; // position in the table (the record holds every column)
    int16_t type = 0;
    int32_t length = 0;
    int16_t precision = 0;
    int16_t scale = 0;
    uint32_t offset = 0; // of its value in a record
    uint16_t displayWidth = 0;
    uint16_t alignment = 0;
    int16_t decimals = 0;
    uint8_t numberFormat = 0;
    uint8_t displayFlag = 0;
    int fixedWidth = 0; // kind 6
};

bool IsNumeric(int16_t type);
bool IsDecimal(int16_t type);
bool IsDoubleByte(int16_t type);
// True for the lead byte of a double-byte character of the engine's character set.
bool IsLeadByte(unsigned char c);
// Bytes of the character at text[at]: 2 for a lead byte followed by a trail byte, else 1 (a lead byte
// before any other byte is a character of its own, so a tab or CR after it still counts).
size_t CharacterBytes(std::string_view text, size_t at);
// A value for a line of text output: whole characters only (a stray lead byte becomes "?"), and with
// `blankBreaks` its tabs, CRs and LFs blanks, so that it adds no field and no line.
std::string LineText(std::string_view text, bool blankBreaks);
// The number of bytes of `text` up to `limit` that end on a character boundary.
size_t CutToCharacters(std::string_view text, size_t limit);
// `text` without trailing blanks (" " and the full-width blank 0x81 0x40).
std::string_view TrimBlanks(std::string_view text);
// The text fields of one title line (tab-separated, double-byte characters kept whole).
std::vector<std::string_view> SplitFields(std::string_view line);

// Where the bytes go: a file through the engine's buffered files, or a growing global block.
class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output();

    bool OpenFile(const std::string& path);
    bool OpenMemory();
    // False when the file could not be written or the block could not grow.
    bool Write(const void* bytes, size_t count);
    // Flushes and closes the file (false on a write error); in memory mode ends the text with a NUL and
    // fits the block.
    bool Close();
    // Puts the closed file at its name: the temporary it was written in is renamed over it (false when
    // that fails; the temporary is then gone). Nothing to do in memory mode.
    bool Commit();
    // Closes and removes a file output after a failure (its temporary; the name keeps what it held).
    void Discard();
    // The memory block, handed over to the caller.
    void* TakeMemory();

private:
    int m_file = -1;
    std::string m_path; // the temporary being written
    std::string m_finalPath;
    bool m_memory = false;
    void* m_block = nullptr; // a global memory handle
    size_t m_used = 0;
    size_t m_capacity = 0;
};

// The state behind a handle.
struct Table {
    void* self = nullptr;   // the global block holding this state
    void* handle = nullptr; // the caller's number for this state (see FromHandle)
    bool valueCut = false;
    int kind = 0;        // base kind
    int variant = 0;     // the caller's kind
    bool trim = false;   // character values lose their trailing blanks
    int quoteMode = kQuoteText;
    char separator = ',';
    int errorState = kErrorNone;
    bool opened = false;
    bool memoryMode = false;
    PUMCVT* context = nullptr;
    void* line = nullptr; // line buffer (segment)
    size_t lineSize = 0;
    void* convertWork = nullptr; // converter work area (segment)
    Output output;
    std::vector<Column> columns;     // selected columns, in table order
    int tableColumns = 0;            // columns of the table
    int lineLimitColumns = 0;        // columns written (cut at 256 in kinds 4 and 5)
    bool columnsCut = false;
    int rowTotal = 0;                // heading lines plus announced rows (cut in kinds 4 and 5)
    int headingLines = 0;            // heading lines written
    int recordsWritten = 0;
    std::string fileName;
};

// The state of a handle that NewTable gave out and FreeTable has not freed, else null: a handle is an
// entry of the writer's handle table, never an address, so a stale, doubled or foreign one is refused.
Table* FromHandle(void* handle);
// A new zero state with its handle, or null when memory (or the handle table) is short.
Table* NewTable();
void FreeTable(Table* table);

// Appends to the handle's line buffer; the line buffer is sized at the open for the longest line.
class Line {
public:
    explicit Line(Table& table) : m_table(table) {}
    void Put(std::string_view bytes);
    void Put(char c) { Put(std::string_view(&c, 1)); }
    void PutU8(unsigned v) { Put(static_cast<char>(v & 0xFF)); }
    void PutU16(unsigned v);
    void PutU32(uint32_t v);
    void PutDouble(double v);
    // A record of the binary kinds: u16 type, u16 length, then the body appended by the caller;
    // EndRecord fills in the length.
    void BeginRecord(unsigned type);
    void EndRecord();
    size_t Size() const { return m_size; }
    bool Overflowed() const { return m_overflow; }
    std::string_view Bytes() const;
    void RemoveLast() {
        if (m_size > 0) {
            --m_size;
        }
    }
    void Truncate(size_t size) { m_size = size < m_size ? size : m_size; }
    // Writes the line to the output in pieces of kWritePiece bytes and empties it; false on failure.
    bool Flush();

private:
    Table& m_table;
    size_t m_size = 0;
    size_t m_recordStart = 0;
    bool m_overflow = false;
};

// ---- Numbers --------------------------------------------------------------------------------------
// The text of a numeric value right-aligned in kNumberField bytes; false when the converter could not
// edit it.
bool EditNumber(Table& table, const Column& column, const unsigned char* value, char field[kNumberField]);
// The value as a double; false when a decimal could not be converted.
bool NumberAsDouble(Table& table, const Column& column, const unsigned char* value, double* out);
// The 10-byte extended form (64-bit mantissa with its integer bit, then sign and 15-bit exponent).
void ToExtended(double value, unsigned char out[10]);

// ---- Kinds ----------------------------------------------------------------------------------------
// The character width of a column in the worksheet headers, or -1 when its type has no rule.
int SheetWidth(const Column& column, bool generalRule);
// Header records of the kind; false when a write failed.
bool WriteHeader(Table& table);
// One heading line, one field per selected column (the column-title line, or a title-text line);
// false when a write failed.
bool WriteHeadingLine(Table& table, const std::vector<std::string_view>& fields, bool titleText);
// Writes one record; returns the rcode.
int32_t WriteRecord(Table& table, const yssrv_values* columns, const unsigned char* record, const char* masks);
// The closing record of the kind; false when a write failed.
bool WriteTrailer(Table& table);

} // namespace lumh
