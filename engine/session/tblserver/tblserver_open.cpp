// CQDETBLServer: the transaction, opening a table (the checks, the column description, the cursor and
// the local file) and closing it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

#include "lum_f.h"
#include "session/newdbap.h"
#include "session/session.h"
#include "tblserver_table.h"
#include "temp_folder.h"

namespace {

constexpr int32_t kDatabaseStateCounted = 256; // the server counts the records of such a database
constexpr int16_t kTypeSmallInt = 21;
constexpr int16_t kTypeInt = 22;
// Bounds the search when names keep colliding: attempts 0 to 63, then the directory is given up.
constexpr unsigned kAttemptsPerDirectory = 64;

// A static inside a function is built on first use, so the lock is ready even for a caller that
// runs during static initialisation.
std::mutex& CursorLock() {
    static std::mutex lock;
    return lock;
}
uint16_t g_cursorCounter = 0; // under CursorLock

std::mutex& TempFileLock() {
    static std::mutex lock;
    return lock;
}
std::atomic<std::string (*)(unsigned)> g_tempNames{nullptr};

// "PUM" and five digits of the next counter value (65535 is followed by 0).
void NameCursor(YSSRV_CURSOR* cursor) {
    char name[16];
    {
        // Counting and formatting share one lock, so two threads opening at once cannot take the
        // same number. Counter 7 gives PUM00007, eight characters. The copy below takes sizeof
        // cursor->name bytes, so that field must not be longer than this 16-byte buffer.
        std::lock_guard<std::mutex> lock(CursorLock());
        ++g_cursorCounter;
        std::snprintf(name, sizeof name, "PUM%05d", static_cast<int>(g_cursorCounter));
    }
    std::memset(cursor->name, 0, sizeof cursor->name);
    std::memcpy(cursor->name, name, sizeof cursor->name);
}

// A name source that has been set replaces the random one and receives the attempt number.
// Otherwise ten characters out of 36 are drawn; sizeof minus 1 keeps the terminating null out of
// the draw. The generator is per thread and so needs no lock.
std::string RandomTempName(unsigned attempt) {
    if (auto* source = g_tempNames.load()) {
        return source(attempt);
    }
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = "QDE";
    for (int i = 0; i < 10; ++i) {
        name += kDigits[random() % (sizeof kDigits - 1)];
    }
    return name + ".tmp";
}

// The system's temporary directory: TMPDIR when set, not empty and not too long, else /tmp.
std::string SystemTempDirectory() {
    return qv::platform::TempFolder(lumd::kMaxTempDirectory).value_or(qv::platform::kDefaultTempFolder);
}

const char* const kBadDescription = "The server described a result record that cannot be read (TBLSERVER).";

} // namespace

namespace lumd {

// The counter is raised before use, so the next cursor gets value + 1: after 41 comes PUM00042,
// after 65535 comes PUM00000.
void TblSetCursorCounter(uint16_t value) {
    std::lock_guard<std::mutex> lock(CursorLock());
    g_cursorCounter = value;
}

void TblSetTempNameSource(std::string (*source)(unsigned attempt)) {
    g_tempNames.store(source);
}

} // namespace lumd

// The Table is created only once the server has begun the transaction; a failure returns 99 and
// leaves the reader as it was.
unsigned CQDETBLServer::MergeBeginTran(CZovEdizSession* session) {
    CQDEDNewDBAP dbap;
    if (session == nullptr || dbap.NewDBIOR_BGNTRN(session) == 0) {
        return 99;
    }
    if (!m_table) {
        m_table = std::make_shared<Table>();
    }
    m_table->transaction = 1;
    return 0;
}

unsigned CQDETBLServer::MergeEndTran(CZovEdizSession* session) {
    if (session == nullptr || !m_table || m_table->transaction == 0) {
        return 0;
    }
    CQDEDNewDBAP dbap;
    const int ended = dbap.NewDBIOR_ENDTRN(session, 0);
    // Cleared even when the server reports a failure, so a later close does not try to end the
    // same transaction again; the caller learns of it through 99.
    m_table->transaction = 0;
    return ended == 1 ? 0 : 99;
}

// Wraps MergeOpenTBL in a transaction: any code other than 0 ends it again, while success leaves
// it running for the fetches that follow.
unsigned CQDETBLServer::OpenTBL(CZovEdizSession* session, LUMCArray<LUMCString, const LUMCString&>& databases,
                                LUMCArray<LUMCString, const LUMCString&>& tables, const char* select, int fileMode) {
    // A second open must not end the transaction the open table runs in.
    if (IsTBLOpened() != 0) {
        return 22;
    }
    if (MergeBeginTran(session) == 99) {
        return 99;
    }
    const unsigned code = MergeOpenTBL(session, databases, tables, select, fileMode);
    if (code != 0) {
        MergeEndTran(session);
    }
    return code;
}

// Returns 0, or 22 when a table is already open, 12 or 13 when a database or table check answers
// 4, 23 when memory runs out, 26 when no local file can be created, and 99 for other failures.
// Once the arguments have passed, each failure leaves through EndOpen, which undoes what was built
// so far.
unsigned CQDETBLServer::MergeOpenTBL(CZovEdizSession* session, LUMCArray<LUMCString, const LUMCString&>& databases,
                                     LUMCArray<LUMCString, const LUMCString&>& tables, const char* select,
                                     int fileMode) {
    if (IsTBLOpened() != 0) {
        return 22;
    }
    // A closed state that other copies still hold (their transaction) stays theirs.
    if (!m_table || m_table.use_count() > 1) {
        m_table = std::make_shared<Table>();
    }
    Table& t = *m_table;
    m_session = session;
    // Each pointer is set to null right after its free, because EndOpen frees both again on a
    // failure.
    std::free(t.values);
    t.values = nullptr;
    std::free(t.record);
    t.record = nullptr;
    m_virt_pos = 0;
    FreeMem();
    if (session == nullptr) {
        return 99;
    }
    // Table i is looked up in database i, so two databases with one table are refused, while
    // surplus tables are accepted and not checked.
    if (databases.GetSize() == 0 || tables.GetSize() < databases.GetSize()) {
        session->RegisterMessage("", "No table was named for the result (TBLSERVER).");
        return EndOpen(99, false, nullptr);
    }

    CQDEDNewDBAP dbap;
    int32_t state = 0;
    for (int i = 0; i < databases.GetSize(); ++i) {
        switch (dbap.NewDBIOR_CHKDB(session, 0, databases.GetAt(i), &state)) {
        case 0:
            break;
        case 4:
            return EndOpen(12, false, nullptr);
        default:
            return EndOpen(99, false, nullptr);
        }
        switch (dbap.NewDBIOR_CHKTBL(session, databases.GetAt(i), tables.GetAt(i))) {
        case 0:
            break;
        case 4:
            return EndOpen(13, false, nullptr);
        default:
            return EndOpen(99, false, nullptr);
        }
    }

    const char* text = select != nullptr ? select : "";
    // The command borrows the caller's text, so select must stay valid for the whole call. Its
    // length leaves out the terminating null.
    DBAP_COMMAND command{static_cast<uint32_t>(std::strlen(text)), text};
    const LUMCString& database = databases.GetAt(0);
    int32_t columns = 0;
    if (dbap.NewDBIOR_CNTSEL(session, database, &command, &columns) == 0) {
        return EndOpen(99, false, &command);
    }
    // The count is narrowed to 16 bits for the header below; 40000 would turn into -25536 there.
    if (columns < 0 || columns > INT16_MAX) {
        session->RegisterMessage("", kBadDescription);
        return EndOpen(99, false, &command);
    }

    // Reset first, so that a reader used again does not carry the raw data setting of an earlier
    // open into this one.
    m_selectParameter = DBAP_EXPRM{};
    if (session->GetRawDataCharSet() == DBAP_EXPRM_CHARSET_UTF8 && m_queryType == 2) {
        m_selectParameter.kind = DBAP_EXPRM_KIND_RAW_DATA;
        m_selectParameter.charset = DBAP_EXPRM_CHARSET_UTF8;
    }

    // The extra entry keeps the block from being empty when the SELECT has no columns.
    t.values = static_cast<yssrv_values*>(std::calloc(static_cast<size_t>(columns) + 1, YSSRV_ENTRY_SIZE));
    if (t.values == nullptr) {
        return EndOpen(23, false, &command);
    }
    yssrv_InitHeader(t.values, static_cast<int16_t>(columns));
    if (dbap.NewDBIOR_INFSEL(session, database, &command, t.values, &m_selectParameter) == 0) {
        return EndOpen(99, false, &command);
    }

    // The value slots are placed from the server's lengths: every one must fit the record.
    const uint32_t recordLength = yssrv_GetRecordLength(t.values);
    // Summed in 64 bits because the lengths come from the server: 2147483647 twice and 10 make
    // 4294967304, which 32 bits would wrap to 8 and let pass.
    uint64_t sum = 0;
    bool valid = yssrv_GetColumnCount(t.values) == columns && recordLength < lumd::kMaxRecordLength;
    for (int i = 0; valid && i < columns; ++i) {
        const int32_t length = yssrv_GetLength(t.values, i);
        valid = length >= 0;
        sum += valid ? static_cast<uint64_t>(length) : 0;
    }
    // The lengths may add up to less than the record but never to more, since the slots below are
    // laid out one after another.
    if (!valid || sum > recordLength) {
        session->RegisterMessage("", kBadDescription);
        return EndOpen(99, false, &command);
    }
    t.columnCount = columns;

    t.record = static_cast<yssrv_dataarea*>(std::calloc(recordLength + 13, 1));
    // The staging buffer survives a close and is resized here for the new table. It takes two
    // bytes per column, the record and one more: 5 columns and a record of 32 bytes need 43.
    t.staging = static_cast<unsigned char*>(std::realloc(t.staging, 2 * static_cast<size_t>(columns) + recordLength + 1));
    if (t.record == nullptr || t.staging == nullptr) {
        return EndOpen(23, false, &command);
    }
    // Slots are offsets from the start of the data area, packed behind its head without gaps.
    // Lengths 4, 6 and 12 give head, head + 4 and head + 10, with the end at head + 22.
    uint32_t slot = YSSRV_DATAAREA_HEAD_SIZE;
    for (int i = 0; i < columns; ++i) {
        yssrv_SetValueSlot(t.values, i, slot);
        slot += static_cast<uint32_t>(yssrv_GetLength(t.values, i));
    }

    NameCursor(&t.cursor);
    int32_t count = 0;
    if (dbap.NewDBIOR_OPNITB(session, &t.cursor, database, &command, t.values, t.record, 1, &count,
                             &m_selectParameter) == 0) {
        return EndOpen(99, false, &command);
    }
    // -1 marks the number of records as unknown, because count means something only for a database
    // whose records the server counts.
    t.recordCount = state != kDatabaseStateCounted ? -1 : count;

    // Done after the cursor is open, so 5 and 10 replace whatever the server's description left at
    // this place of the entry.
    for (int i = 0; i < columns; ++i) {
        unsigned char* entry = yssrv_Entry(t.values, i);
        const int16_t type = yssrv_GetDataType(t.values, i);
        if (type == kTypeSmallInt) {
            yssrv_PutI16(entry + 8, 5);
        } else if (type == kTypeInt) {
            yssrv_PutI16(entry + 8, 10);
        }
    }

    t.opened = 1;
    if (!OpenTempFile(fileMode)) {
        // The cursor is already open on the server, so true makes EndOpen close it; the earlier
        // failures pass false.
        return EndOpen(26, true, nullptr);
    }
    // Nothing has been fetched yet, so the empty local file starts out at its end.
    t.readNum = 0;
    t.atEnd = true;
    SetTBLPtr(QDET_POS_ABSOLUTE, 0);
    t.fetching = 1;
    return 0;
}

// Hands the code back unchanged, so a failing step can clean up and return in one statement. It
// needs an existing m_table and leaves the transaction alone, which is OpenTBL's to end.
unsigned CQDETBLServer::EndOpen(unsigned code, bool cursorOpened, DBAP_COMMAND* /*command*/) {
    // The command only points at the caller's SELECT text: nothing to release.
    Table& t = *m_table;
    t.opened = 0;
    if (cursorOpened) {
        CQDEDNewDBAP dbap;
        // Closed before the buffers it was opened with are freed.
        dbap.NewDBIOR_CLSITB(m_session, &t.cursor);
    }
    std::free(t.values);
    t.values = nullptr;
    std::free(t.record);
    t.record = nullptr;
    t.columnCount = 0;
    t.recordCount = 0;
    m_virt_pos = 0;
    FreeMem();
    return code;
}

// Mode 0 opens the file for reading and writing, any other mode for writing only. On success the
// Table owns the descriptor and the path, and MergeCloseTBL closes and removes the file.
bool CQDETBLServer::CreateTempFileIn(const char* directory, int fileMode) {
    Table& t = *m_table;
    const int access = fileMode == 0 ? O_RDWR : O_WRONLY;
    for (unsigned attempt = 0; attempt < kAttemptsPerDirectory; ++attempt) {
        std::string path = directory;
        // Both "/tmp" and "/tmp/" lead to the same path; an empty directory gives a name relative
        // to the working directory.
        if (!path.empty() && path.back() != '/') {
            path += '/';
        }
        path += RandomTempName(attempt);
        // Exclusive: a name someone planted (a file or a link) is never opened, only passed over.
        const int file = lum_open(path.c_str(), O_BINARY | O_CREAT | O_EXCL | access, S_IRUSR | S_IWUSR);
        if (file >= 0) {
            t.file = file;
            t.filePath = path.c_str();
            return true;
        }
        // Only a name already taken is worth another try; a missing folder or a lack of permission
        // would fail for every name.
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// The reader's own folder comes first. If it is unset or no file can be created there, the
// system's folder is tried, and only a failure there fails the open.
bool CQDETBLServer::OpenTempFile(int fileMode) {
    std::lock_guard<std::mutex> lock(TempFileLock());
    if (!m_tempPath.IsEmpty() && CreateTempFileIn(m_tempPath, fileMode)) {
        return true;
    }
    return CreateTempFileIn(SystemTempDirectory().c_str(), fileMode);
}

// Frees the table's resources only for its last holder and leaves the transaction running. The
// Table itself stays with that holder, so MergeEndTran can still see the transaction flag.
unsigned CQDETBLServer::MergeCloseTBL() {
    if (!m_table) {
        m_virt_pos = 0;
        return 0;
    }
    if (m_table.use_count() > 1) {
        // Another copy still reads this table: only this one lets go.
        m_table.reset();
        m_virt_pos = 0;
        return 0;
    }
    Table& t = *m_table;
    FreeMem();
    if (t.opened != 0) {
        // The cursor is closed before the buffers it was opened with go.
        MergeEndFetch();
        std::free(t.values);
        t.values = nullptr;
        std::free(t.record);
        t.record = nullptr;
        if (t.file >= 0) {
            lum_close(t.file);
            t.file = -1;
        }
        // The path is emptied after the file is removed, so a second close cannot delete a file
        // created later under the same name.
        if (!t.filePath.IsEmpty()) {
            unlink(t.filePath);
            t.filePath.Empty();
        }
        t.opened = 0;
        t.recordCount = 0;
        t.columnCount = 0;
        m_virt_pos = 0;
        t.readNum = 0;
        SetTBLPtr(QDET_POS_ABSOLUTE, 0);
        t.fetching = 0;
    }
    return 0;
}

// The order matters: the cursor is closed before its transaction ends. When other copies remain,
// MergeCloseTBL has dropped m_table, so MergeEndTran finds nothing to do and their transaction
// goes on. A repeated call is harmless because the flags are already cleared.
unsigned CQDETBLServer::CloseTBL() {
    MergeCloseTBL();
    MergeEndTran(m_session);
    return 0;
}
