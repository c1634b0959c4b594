// The document object record: how every object of a report document writes and reads itself in the
// document stream. LUM_O_9000 holds the one implementation; the document library's lists and layout
// write their records through it too.
//
// A record is the unique-id line of the root, then for each class from the first derived class down
// to the object's own: its tag line, its version line, its fields. Every value stands on a line of
// its own, ended by "\n" (documents are binary streams, LF only):
//   number   decimal through the stream's formatting of its width (16-bit, 32-bit; the record forms
//            "long" and "unsigned long" are 32-bit values, written through int32_t / uint32_t)
//   text     LUMCString serial form: NUL, bytes, NUL
//   array    LUMCArray serial form: count, NUL, then each element and a NUL
// Tag line: the tag as text. Version line: 13 (unsigned 16-bit) for the fixed-version records, the
// save catalog version (signed 32-bit) for the catalog-versioned ones; always read as unsigned 16-bit.
//
// Reading is strict, so that a damaged document never loads as success with stale values: every
// value is checked as it is read (a failed extraction, a number not followed by white space, a number
// outside its width, the end of the stream inside a value) and raises CZovEdizException code
// 76 with an empty message and on-server 0, as do a different tag and a version above the class's
// highest. Counts from the stream bound only loops that read one element at a time; nothing is
// allocated from a count.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "lumctime.h"
#include "qv_export.h"

namespace lumo {

// Record tags.
inline constexpr char kTagAlarm[] = "ALARMOBJ";
inline constexpr char kTagAndOr[] = "ANDOROBJ";
inline constexpr char kTagAndOrData[] = "ANDOROBD";
inline constexpr char kTagAndOrGroup[] = "ANDOROBG";
inline constexpr char kTagControlPoint[] = "LAPO";
inline constexpr char kTagTimePoint[] = "LTPO";
inline constexpr char kTagTimeTemplate[] = "LTMPO";
inline constexpr char kTagCloseDate[] = "LCLO";
inline constexpr char kTagDisplayColumn[] = "LDCO";
inline constexpr char kTagDataItem[] = "LDDO";
// The records of a page's layout (document library).
inline constexpr char kTagAndOrList[] = "ANDORLIST";
inline constexpr char kTagColumnList[] = "LCT";
inline constexpr char kTagRowList[] = "LRT";
inline constexpr char kTagTimeSpanList[] = "TCT";
inline constexpr char kTagDataList[] = "LDT";
inline constexpr char kTagCondList[] = "LWT";
inline constexpr char kTagOrCondList[] = "PORC";
inline constexpr char kTagLayout[] = "LAD";
inline constexpr char kTagDocPage[] = "DOCPAGE";
// The document stream around the pages (document library).
inline constexpr char kMarkerStream[] = "KEST>";
inline constexpr char kMarkerConnection[] = "QDEX>";

// Versions.
inline constexpr std::uint16_t kFixedVersion = 13;        // written by every fixed-version record
inline constexpr std::uint16_t kFixedVersionHighest = 17; // read by them
inline constexpr std::uint16_t kCatalogVersionHighest = ZOV_SAVE_CATALOG_CURRENT; // "LAPO", "LDDO", "LDCO"
inline constexpr std::uint16_t kTimePointVersion = 24; // "LTPO" above catalog version 22, and its highest
inline constexpr std::uint16_t kCatalogVersionNotSet = ZOV_NONE_WORD; // written as the current version
inline constexpr std::uint16_t kCatalogVersionLowest = 12;            // lower ones are refused when writing
inline constexpr std::uint16_t kCatalogVersionSkipped = 20;           // written, and its fields, as the next one

// Exception codes of the records (message empty, on-server 0).
inline constexpr int kCodeBadRecord = 76;     // reading: bad value, other tag, newer version
inline constexpr int kCodeCatalogTooOld = 79; // writing: save catalog version below 12

// Writes the lines of one record. Writing does not raise except code 79; the page checks the stream
// when the document is complete.
class QV_EXPORT RecordWriter {
public:
    explicit RecordWriter(std::ostream& out) : out_(out) {}

    void Short(std::int16_t value);
    void Word(std::uint16_t value);
    void Int(std::int32_t value);
    void UInt(std::uint32_t value);
    void Long(std::int32_t value);   // the record form "long"
    void ULong(std::uint32_t value); // the record form "unsigned long"
    void Text(const LUMCString& value);
    // LUMCTime serial form: the seconds in decimal and one NUL.
    void Time(const LUMCTime& value);
    void Array(const LUMCArray<unsigned short, unsigned short>& value);
    void Array(const LUMCArray<unsigned int, unsigned int>& value);
    // Elements are 32-bit values: each is written as its low 32 bits, so (unsigned long)-1 is
    // "4294967295" as the 32-bit original wrote it.
    void Array(const LUMCArray<unsigned long, unsigned long>& value);
    void Array(const LUMCArray<LUMCString, const LUMCString&>& value);

    // Tag line and version line 13.
    void FixedPart(const char* tag);
    // Tag line and version line of a record with its own version rule.
    void VersionedPart(const char* tag, std::uint16_t version);
    // Tag line and the version line of a catalog-versioned record, by the save catalog version:
    // "not set" becomes the current version and is stored back; 20 is written as 21; below 12 raises
    // 79 before anything is written. Returns the version whose fields the record then writes.
    std::uint16_t CatalogPart(const char* tag, std::uint16_t* saveCatalogVersion);

private:
    void End();
    std::ostream& out_;
};

// Reads the lines of one record; every failure raises code 76.
class QV_EXPORT RecordReader {
public:
    explicit RecordReader(std::istream& in) : in_(in) {}

    std::int16_t Short();
    std::uint16_t Word();
    std::int32_t Int();
    std::uint32_t UInt();
    std::int32_t Long();
    std::uint32_t ULong();
    LUMCString Text();
    // The seconds, then exactly one byte (the NUL the writer put behind them).
    void Time(LUMCTime* into);
    // Arrays append what they read to the array's elements, as the array's own reading does.
    void Array(LUMCArray<unsigned short, unsigned short>* into);
    void Array(LUMCArray<unsigned int, unsigned int>* into);
    // Elements above 32 bits raise 76.
    void Array(LUMCArray<unsigned long, unsigned long>* into);
    void Array(LUMCArray<LUMCString, const LUMCString&>* into);

    // Reads the tag line and the version line: another tag or a version above `highest` raises 76.
    // Returns the version, which selects the fields to read.
    std::uint16_t Part(const char* tag, std::uint16_t highest);

private:
    template <class Number> Number ReadNumber();
    void Check();
    std::istream& in_;
};

// Throws the record exception of `code`.
[[noreturn]] QV_EXPORT void ThrowRecordError(int code);

// ---- Counts of nested records ---------------------------------------------------------------------
// What is left of a seekable stream behind the reading position; -1 when the stream cannot tell. A
// record that nests others refuses a count whose smallest records could not fit in it, before
// anything is made for them.
QV_EXPORT std::streamoff RemainingBytes(std::istream& in);

} // namespace lumo
