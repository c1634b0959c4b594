// CQDETBLServer: downloading the records into the local file, reading them by position and the memory
// window.
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lum_f.h"
#include "session/apitrace.h"
#include "session/newdbap.h"
#include "session/session.h"
#include "tblserver_table.h"

namespace {

// Function ids handed to KestApiTrace. The tests pick the reader's records out of the trace file
// by these same four numbers, so a change here must be made there too.
constexpr unsigned kTraceFetch = 20008;
constexpr unsigned kTraceMergeFetch = 20009;
constexpr unsigned kTraceMergeEndFetch = 20013;
constexpr unsigned kTraceReadTBLX = 20026;
constexpr int kReadEnd = 10; // the cursor has no further record
// The least a window is made to hold, in bytes: with records of 332 bytes that is 98 records.
constexpr long kWindowBytes = 32768;

// The null indicators of a file record into the column entries.
void PlaceIndicators(yssrv_values* values, long columns, const unsigned char* from) {
    // Each column has two indicator bytes, so column 1 takes bytes 2 and 3. Only the first two
    // bytes of an entry are written; the rest of the column's description stays as it is.
    for (long i = 0; i < columns; ++i) {
        unsigned char* entry = yssrv_Entry(values, static_cast<int>(i));
        entry[0] = from[2 * i];
        entry[1] = from[2 * i + 1];
    }
}

} // namespace

// Downloads one record and appends it to the local file. Returns 0 when appended, 2 at the end or
// when no download runs, 99 when the server read fails or the closing of the cursor is not
// confirmed, and 29 when the file cannot be written. Only the end of the data closes the download
// here; after 99 from a failed read, or 29, it is still open and Fetch ends it.
unsigned CQDETBLServer::MergeFetch() {
    Table* t = m_table.get();
    if (t == nullptr || t->opened == 0 || t->fetching == 0) {
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceMergeFetch, "",
                     "CQDETBLServer::MergeFetch line=1038 fault.error_code=%s,IsTBLOpened=%d,m_bFetching=%d",
                     std::strerror(errno), t != nullptr ? t->opened : 0, t != nullptr ? t->fetching : 0);
        return 2;
    }
    CQDEDNewDBAP dbap;
    const int rc = dbap.NewDBIOR_REDREC(m_session, &t->cursor);
    if (rc == kReadEnd) {
        // The result is whole only once the server has closed its cursor: a close without answer
        // (a lost connection) fails the read as any failed read does.
        MergeEndFetch();
        return t->closeFailed ? 99 : 2;
    }
    if (rc != 0) {
        return 99;
    }
    // One record as the file keeps it: the indicators in column order, then the data.
    const long columns = t->columnCount;
    // The same length goes into RecordSize(), so record n starts at n * RecordSize() in the file.
    // Three columns and 20 data bytes give 26 bytes, and record 2 starts at byte 52.
    const uint32_t length = yssrv_GetRecordLength(t->values);
    for (long i = 0; i < columns; ++i) {
        const unsigned char* entry = yssrv_ConstEntry(t->values, static_cast<int>(i));
        t->staging[2 * i] = entry[0];
        t->staging[2 * i + 1] = entry[1];
    }
    std::memcpy(t->staging + 2 * columns, yssrv_Record(t->record), length);
    long result = 0;
    // Appends follow each other at the end: the file is sought again only after a read moved it.
    if (!t->atEnd) {
        result = lum_seek(t->file, 0, 2);
        t->atEnd = result >= 0;
    }
    // A failed seek skips the write and falls into the error branch below with its negative
    // result.
    if (result >= 0) {
        result = lum_write(t->file, t->staging, static_cast<unsigned>(2 * columns + length));
    }
    if (result < 0) {
        // After a failure the position in the file is unknown, so the next append has to seek to
        // the end again.
        t->atEnd = false;
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceMergeFetch, "",
                     "CQDETBLServer::MergeFetch line=1091 fault. stream error.write_err=%ld", result);
        return 29;
    }
    // Counted only once the record is written: readNum is both the number of records in the file
    // and the position of the next one to come.
    ++t->readNum;
    return 0;
}

// MergeFetch plus the clean-up: a result other than 0 ends the download and the transaction. At
// the normal end MergeFetch has closed the download already, so the MergeEndFetch below only
// writes its trace record and returns.
unsigned CQDETBLServer::Fetch() {
    const unsigned code = MergeFetch();
    if (code == 0) {
        return 0;
    }
    KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceFetch, "",
                 "CQDETBLServer::Fetch line=457 fault. rc=%d, m_read_num=%ld", static_cast<int>(code),
                 m_table ? m_table->readNum : 0L);
    MergeEndFetch();
    // At the end of the data the transaction ends too; unconfirmed, the read has failed after all.
    const unsigned ended = MergeEndTran(m_session);
    // A failed end of the transaction replaces only the 2 of a normal end. A 99 or 29 keeps its
    // own code, as that is the earlier cause.
    return code == 2 && ended != 0 ? ended : code;
}

void CQDETBLServer::EndFetch() {
    MergeEndFetch();
    MergeEndTran(m_session);
}

// Ends the download: turns the file over to reading, closes the server's cursor and clears
// fetching. Because fetching is cleared, a second call does nothing but write a trace record.
void CQDETBLServer::MergeEndFetch() {
    Table* t = m_table.get();
    if (t == nullptr || t->opened == 0 || t->fetching != 1) {
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceMergeEndFetch, "",
                     "CQDETBLServer::MergeEndFetch line=1113 fault.error_code=%s,IsTBLOpened=%d,m_bFetching=%d",
                     std::strerror(errno), t != nullptr ? t->opened : 0, t != nullptr ? t->fetching : 0);
        return;
    }
    // The handle is exchanged for a read-only one, which also makes a file readable that was
    // opened for writing only. No append can follow, and none does once fetching is 0.
    if (t->file >= 0) {
        lum_close(t->file);
        t->file = -1;
    }
    t->atEnd = false;
    if (!t->filePath.IsEmpty()) {
        // Without a file later reads report 27, and the close has nothing to close.
        const int file = lum_open(t->filePath, O_BINARY | O_RDONLY, 0);
        t->file = file >= 0 ? file : -1;
    }
    CQDEDNewDBAP dbap;
    // A result of 1 is the confirmed close. MergeFetch looks at closeFailed right after this call
    // and turns the end of the data into 99 when it is set.
    t->closeFailed = dbap.NewDBIOR_CLSITB(m_session, &t->cursor) != 1;
    t->fetching = 0;
}

// Reads the record at the read position and moves on by one. A window with first record 455 and
// 100 records serves positions 455 to 554 from memory; other positions go to ReadTBLX. The result
// points to the table's one record buffer, which the next read or fetch overwrites, also one made
// through a copy of this reader.
yssrv_dataarea* CQDETBLServer::ReadTBL(unsigned* code) {
    Table* t = m_table.get();
    if (t != nullptr && t->opened != 0 && t->window != nullptr && t->windowFirst <= m_virt_pos &&
        m_virt_pos < t->windowFirst + t->windowCount) {
        const long size = t->RecordSize();
        const unsigned char* from = t->window + (m_virt_pos - t->windowFirst) * size;
        PlaceIndicators(t->values, t->columnCount, from);
        std::memcpy(yssrv_Record(t->record), from + 2 * t->columnCount, yssrv_GetRecordLength(t->values));
        ++m_virt_pos;
        *code = 0;
        return t->record;
    }
    return ReadTBLX(code);
}

// Reads through the local file, first downloading up to the position if needed. Gives 2 when no
// table is open or the position is past the last record, 27 when the file cannot be read, or the
// failing code of Fetch. The read position moves only on success.
yssrv_dataarea* CQDETBLServer::ReadTBLX(unsigned* code) {
    Table* t = m_table.get();
    if (t == nullptr || t->opened == 0) {
        *code = 2;
        return nullptr;
    }
    const long missing = m_virt_pos - t->readNum;
    if (missing >= 0) {
        // The bound is inclusive because the record at the position must come down too: with 3
        // records read and position 3, missing is 0 and one Fetch runs; from 0 read and position 5
        // it takes six.
        for (long i = 0; i <= missing; ++i) {
            const unsigned rc = Fetch();
            // A 2 does not fail the read here; the comparison of readNum with the position below
            // decides whether the wanted record arrived.
            if (rc != 0 && rc != 2) {
                *code = rc;
                KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceReadTBLX, "",
                             "CQDETBLServer :: ReadTBLX line=52 fault.rc=%d,i=%d,iMax=%d", static_cast<int>(rc),
                             static_cast<int>(i), static_cast<int>(missing));
                return nullptr;
            }
        }
    }
    if (t->readNum <= m_virt_pos) {
        *code = 2;
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceReadTBLX, "",
                     "CQDETBLServer :: ReadTBLX line=62 EOF.rc=%d,m_read_num=%d,m_virt_pos=%d", 2,
                     static_cast<int>(t->readNum), static_cast<int>(m_virt_pos));
        return nullptr;
    }
    const long size = t->RecordSize();
    // Cleared before the seek, so that an append after this read goes back to the end of the file
    // even when the seek fails.
    t->atEnd = false;
    if (t->file < 0 || lum_seek(t->file, m_virt_pos * size, 0) < 0) {
        *code = 27;
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceReadTBLX, "",
                     "CQDETBLServer :: ReadTBLX line=85 fault.rc=%d,errno=%s", 27, std::strerror(errno));
        return nullptr;
    }
    // A short read is a record the file does not hold whole: as much a failure as a negative one.
    const unsigned indicators = static_cast<unsigned>(2 * t->columnCount);
    ++t->fileReads;
    // The indicators pass through staging because they lie side by side in the file but apart in
    // the column entries. The data needs no such step and is read straight into the record.
    if (lum_read(t->file, t->staging, indicators) != static_cast<int>(indicators)) {
        *code = 27;
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceReadTBLX, "",
                     "CQDETBLServer :: ReadTBLX line=99 fault.rc=%d,errno=%s", 27, std::strerror(errno));
        return nullptr;
    }
    PlaceIndicators(t->values, t->columnCount, t->staging);
    const unsigned length = yssrv_GetRecordLength(t->values);
    ++t->fileReads;
    if (lum_read(t->file, yssrv_Record(t->record), length) != static_cast<int>(length)) {
        *code = 27;
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceReadTBLX, "",
                     "CQDETBLServer :: ReadTBLX line=112 fault.rc=%d,errno=%s", 27, std::strerror(errno));
        return nullptr;
    }
    ++m_virt_pos;
    *code = 0;
    return t->record;
}

// Moves the read position only; nothing is downloaded or read. The position just behind the last
// record is allowed, and a read there reports the end. Without a record count, GetRecNumber()
// gives -1 and each position is refused. A refused move returns 1 and leaves the position alone.
unsigned CQDETBLServer::SetTBLPtr(QDET_pos origin, long offset) {
    const long count = GetRecNumber();
    long position = 0;
    switch (origin) {
    case QDET_POS_CURRENT:
        position = m_virt_pos + offset;
        break;
    case QDET_POS_ABSOLUTE:
        position = offset;
        break;
    case QDET_POS_END:
        position = count + offset;
        break;
    default:
        return 1;
    }
    if (position < 0 || position > count) {
        return 1;
    }
    m_virt_pos = position;
    return 0;
}

// ---- The memory window ------------------------------------------------------------------------------

namespace {

// The records a window for `count` records is made for: at least 32768 bytes' worth, at most the table.
long WindowRecords(long count, long recordSize, long recordCount) {
    // The table's size is applied last and wins. With records of 332 bytes in a table of 1000, a
    // count of 5 gives 98 and a count of 100 gives 100; a table of 3 records gives 3. The record
    // size must be above 0, which both callers check first.
    return std::min(std::max(kWindowBytes / recordSize, count), recordCount);
}

} // namespace

// Makes room for a window but loads nothing: windowCount stays 0 until WriteToMem fills it. The
// result is 0 even without memory, so a caller has to look at windowCapacity.
unsigned CQDETBLServer::AllocMem(long count) {
    Table* t = m_table.get();
    if (t == nullptr || t->opened == 0 || t->recordCount < 0 || t->RecordSize() <= 0) {
        return 0;
    }
    FreeMem();
    const long records = WindowRecords(count, t->RecordSize(), t->recordCount);
    if (records <= 0) {
        return 0;
    }
    t->window = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(records * t->RecordSize())));
    t->windowCapacity = t->window != nullptr ? records : 0;
    return 0;
}

// Changes the window's room and keeps the records it holds, as far as they still fit. Without a
// window it works as AllocMem.
unsigned CQDETBLServer::ReAllocMem(long count) {
    Table* t = m_table.get();
    if (t == nullptr || t->window == nullptr) {
        return AllocMem(count);
    }
    if (t->opened == 0 || t->recordCount < 0 || t->RecordSize() <= 0) {
        return 0;
    }
    const long records = WindowRecords(count, t->RecordSize(), t->recordCount);
    if (records <= 0) {
        return FreeMem();
    }
    void* resized = std::realloc(t->window, static_cast<size_t>(records * t->RecordSize()));
    if (resized == nullptr) {
        return 0; // the old window stays as it was
    }
    t->window = static_cast<unsigned char*>(resized);
    t->windowCapacity = records;
    // A smaller window loses records at its end; windowFirst still names the first one held.
    t->windowCount = std::min(t->windowCount, records);
    return 0;
}

// With the bounds at 0, ReadTBL finds no position inside the window and reads the file. The window
// belongs to the shared table, so it goes for each copy of the reader.
unsigned CQDETBLServer::FreeMem() {
    if (m_table) {
        std::free(m_table->window);
        m_table->window = nullptr;
        m_table->windowFirst = m_table->windowCount = m_table->windowCapacity = 0;
    }
    return 0;
}

// Loads records that are already in the local file; fewer bytes than asked for is a failure. A
// count of 0 or less succeeds without a read, which lets WriteToMem pass gaps that turn out empty.
bool CQDETBLServer::ReadFileRecords(long first, long count, unsigned char* destination) {
    Table& t = *m_table;
    if (count <= 0) {
        return true;
    }
    const long size = t.RecordSize();
    t.atEnd = false;
    if (t.file < 0 || lum_seek(t.file, first * size, 0) < 0) {
        return false;
    }
    const long bytes = count * size;
    ++t.fileReads;
    return lum_read(t.file, destination, static_cast<unsigned>(bytes)) == bytes;
}

// Makes the window hold the records asked for. The range is cut to the table, the window is placed
// around it, records already held are kept, and the rest is downloaded and read from the file.
// Returns 1 without an open table, 23 without memory, 27 when the file fails, or the code of
// Fetch. The read position does not change.
unsigned CQDETBLServer::WriteToMem(long first, long count) {
    Table* t = m_table.get();
    if (t == nullptr || t->opened == 0) {
        return 1;
    }
    const long records = t->recordCount;
    if (records < 0) {
        t->windowCount = 0; // without a count there is no window
        return 0;
    }
    // A negative count asks for the records before first: 10 and -5 become 5 and 5, records 5 to
    // 9.
    if (count < 0) {
        first += count;
        count = -count;
    }
    // A range wholly before the table becomes empty at 0; one that straddles the start loses its
    // front, so -3 and 10 become 0 and 7.
    if (first + count < 0) {
        first = count = 0;
    } else if (first < 0) {
        count = first + count;
        first = 0;
    }
    if (first > records) {
        first = records;
        count = 0;
    } else if (first + count > records) {
        count = records - first;
    }
    // Records already held leave the window where it is, even if they lie at its edge.
    if (t->windowFirst <= first && first + count <= t->windowFirst + t->windowCount) {
        return 0;
    }

    long width = t->windowCapacity;
    if (count > t->windowCapacity) {
        ReAllocMem(count);
        width = count;
    }
    // ReAllocMem returns 0 also when memory runs out, so the capacity is compared instead.
    if (width > 0 && (t->window == nullptr || t->windowCapacity < width)) {
        // No memory for the window: nothing is held.
        t->windowCount = 0;
        return 23;
    }
    // Centres the request in the window, then pushes the window back inside the table: 10 records
    // at 500 in a window of 100 give 500 - 45 = 455, while 10 records at 990 of 1000 give 945, cut
    // to 900.
    long newFirst = first + (count - width) / 2;
    newFirst = std::max(0L, std::min(newFirst, records - width));
    width = std::min(width, records - newFirst);
    const long size = t->RecordSize();

    // Records both windows hold move to their new places.
    const long oldFirst = t->windowFirst;
    const long oldEnd = t->windowFirst + t->windowCount;
    const long keepFirst = std::max(oldFirst, newFirst);
    const long keepEnd = std::min(oldEnd, newFirst + width);
    // Going from window 455 to window 505, both of 100, records 505 to 554 move from place 50 to
    // place 0. This comes before the file reads, which would overwrite them. From here on the old
    // bounds no longer describe the memory, so the failures below set new ones.
    if (keepFirst < keepEnd) {
        std::memmove(t->window + (keepFirst - newFirst) * size, t->window + (keepFirst - oldFirst) * size,
                     static_cast<size_t>((keepEnd - keepFirst) * size));
    }

    // The file must reach the window's end before it is read. An end of data here is a failure as
    // well, since the record count promised these records.
    for (long n = newFirst + width - t->readNum; n > 0; --n) {
        const unsigned rc = Fetch();
        if (rc != 0) {
            t->windowFirst = newFirst;
            t->windowCount = 0;
            return rc;
        }
    }

    // The gap in front of the kept records; it is empty when the new window starts at or behind
    // the old one.
    const long beforeEnd = std::min(oldFirst, newFirst + width);
    if (!ReadFileRecords(newFirst, beforeEnd - newFirst, t->window)) {
        t->windowFirst = newFirst;
        t->windowCount = 0;
        return 27;
    }
    const long afterFirst = std::max(oldEnd, newFirst);
    if (!ReadFileRecords(afterFirst, newFirst + width - afterFirst, t->window + (afterFirst - newFirst) * size)) {
        t->windowFirst = newFirst;
        // The part in front of the second gap is in place already, so the window keeps those
        // records and drops the rest.
        t->windowCount = std::min(afterFirst - newFirst, width);
        return 27;
    }
    t->windowFirst = newFirst;
    t->windowCount = width;
    return 0;
}
