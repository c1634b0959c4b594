// CQDETBLServer: the reader of one server result table (library LUM_D_9000).
//
// The owner (a report page, the document's merged result, the command converter) makes the analysis
// server leave its result in a server-side table; the reader opens a cursor over a SELECT on it through
// the database-I/O wrappers (session/newdbap.h), inside one database transaction, downloads the
// records one by one into a local temporary file and serves them by position: the owner moves the read
// position (SetTBLPtr), reads the record there (ReadTBL) and takes the column values of that record
// (GetDataAs*, IsNull, ...). A memory window of consecutive records (WriteToMem) serves repeated reads
// without file access.
//
// The local file: record k (from 0) at byte k * record size, record size = 2 * column count + record
// length; each record is one i16 null indicator per column (-1 null, 0 not), then the record data as
// the server sent it. The window holds whole records in the same layout. The file is created
// exclusively (owner-only, a fresh random name beginning "QDE") in the reader's temporary directory,
// else in the system's (TMPDIR, else /tmp), and removed when the table closes.
//
// Codes of OpenTBL/MergeOpenTBL: 0 opened; 12 a database check answered 4; 13 a table check answered 4;
// 22 a table is already open here; 23 no memory; 26 the local file could not be created; 99 the server
// failed (its message is in the session's buffer) or described a record this reader cannot hold (the
// reader's own message then). Download and read codes: 0; 2 no more records (or not downloading); 27
// the local file could not be read or sought; 29 it could not be written; 99 the server read failed.
//
// Copies: a copy (constructor or assignment) shares the open table with its original: the cursor, the
// column information, the record buffer, the window, the local file and the counters that describe
// them (opened and downloading flags, records downloaded, record and column counts, the window's place,
// the transaction flag) live in one state shared by every copy. Each copy keeps its own read position,
// query type, temporary directory, session and text buffer. CloseTBL of one copy lets go of the state;
// the cursor is closed, the transaction ended and the file removed when the last holder lets go.
// Copies share the record buffer too: a read through one copy changes the current record of all.
//
// Column values: a column index outside 0..column count - 1, or a closed table, gives length 0 (the
// text pointer unchanged), 0 for the numbers, type, null state and digits, and SetNull does nothing.
//
// Threads: a reader serves the thread of its session's current call; copies of one table are used by
// one thread at a time. Cursor names come from a process-wide 16-bit counter under a lock of its own.
#pragma once

#include <cstdint>
#include <memory>

#include "clients/lumvw_dbap.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_string.h"
#include "qv_export.h"

class CZovEdizSession;

// The origin of a SetTBLPtr move.
enum QDET_pos {
    QDET_POS_CURRENT = 0,  // from the read position
    QDET_POS_ABSOLUTE = 1, // from the first record
    QDET_POS_END = 2,      // from the record count (just after the last record)
};

class QV_EXPORT CQDETBLServer {
public:
    // The size of the text buffer of GetDataAsChar's edited numbers.
    static constexpr int kTextBufferSize = 89;

    CQDETBLServer();
    CQDETBLServer(const CQDETBLServer& other);
    CQDETBLServer& operator=(const CQDETBLServer& other);
    ~CQDETBLServer(); // CloseTBL

    // ---- Opening and closing ------------------------------------------------------------------------
    // Begins the transaction, opens the table (MergeOpenTBL) and ends the transaction again when the
    // open fails; after a successful open the transaction lasts until EndFetch or CloseTBL. The lists
    // are parallel: entry i names the database (schema) and table of one table the SELECT reads; the
    // SELECT runs in database 0. File mode 0 opens the local file readable and writable, any other value
    // write-only until the download ends. Empty or unequal lists are refused with 99 and a message.
    unsigned OpenTBL(CZovEdizSession* session, LUMCArray<LUMCString, const LUMCString&>& databases,
                     LUMCArray<LUMCString, const LUMCString&>& tables, const char* select, int fileMode);
    // The same without a transaction of its own (the caller's MergeBeginTran/MergeEndTran).
    unsigned MergeOpenTBL(CZovEdizSession* session, LUMCArray<LUMCString, const LUMCString&>& databases,
                          LUMCArray<LUMCString, const LUMCString&>& tables, const char* select, int fileMode);
    // 0, or 99 when the server refuses the transaction.
    unsigned MergeBeginTran(CZovEdizSession* session);
    // Ends the reader's transaction when it has one and the session is not null: 0, or 99 when the
    // server did not confirm the end (its message registered).
    unsigned MergeEndTran(CZovEdizSession* session);
    // MergeCloseTBL, then MergeEndTran with the reader's session; 0. Harmless on a closed table.
    unsigned CloseTBL();
    // Frees the window and lets go of the table (closing it when this is the last holder); 0.
    unsigned MergeCloseTBL();

    // ---- Downloading ---------------------------------------------------------------------------------
    // MergeFetch; a non-zero code also ends the download and the transaction (EndFetch). The end of the
    // data (2) becomes 99 when the server does not confirm the end of the transaction.
    unsigned Fetch();
    // Downloads one record into the local file: 0; 2 not downloading or the end (the download then
    // ends); 29 the file could not be written; 99 the server read failed (the download stays open).
    unsigned MergeFetch();
    // MergeEndFetch, then MergeEndTran with the reader's session.
    void EndFetch();
    // Closes the server cursor and makes the local file readable.
    void MergeEndFetch();

    // ---- Reading -------------------------------------------------------------------------------------
    // The record at the read position (from the window when it holds it, else ReadTBLX) with its null
    // indicators in the column information; the position moves on by one. Null on failure, the code
    // then 2 (no such record) or an error code; 0 on success.
    yssrv_dataarea* ReadTBL(unsigned* code);
    // The same, always from the local file; downloads up to the read position first while it can.
    yssrv_dataarea* ReadTBLX(unsigned* code);
    // Moves the read position: 0 moved; 1 refused (an unknown origin, or a position outside 0..record
    // count), the position unchanged.
    unsigned SetTBLPtr(QDET_pos origin, long offset);
    // Loads the records [first, first + count) (a negative count: the |count| records before first)
    // into the window, centred in it: 0; 1 no table is open; a download code; 27 the file could not be
    // read; 23 no memory for the window (the window is then empty).
    unsigned WriteToMem(long first, long count);
    // The window buffer for max(32768 / record size, count) records, at most the record count; 0.
    unsigned AllocMem(long count);
    unsigned ReAllocMem(long count);
    unsigned FreeMem();

    // ---- Accessors (no server access) ----------------------------------------------------------------
    int IsTBLOpened() const;
    long GetColNumber() const;        // 0 when closed
    yssrv_values* GetValues() const;  // the column information, null when closed
    long GetRecLength() const;        // 0 when closed
    long GetRecNumber() const;        // -1 when the server did not tell it, 0 when closed
    int SetRecNumber(long count);     // 1
    long GetTBLPtr() const;           // the read position, 0 when closed
    int GetDownLoadNumber() const;    // the records downloaded so far, 0 when closed
    long GetPosMem() const;           // the window's first record
    long GetNumMem() const;           // the window's record count
    CZovEdizSession* GetSession() const;
    void SetSession(CZovEdizSession* session);
    void GetTempPathA(LUMCString* directory) const;
    void SetTempPath(LUMCString directory); // empty: the system's temporary directory
    // Stores 0, 1 or 2 and gives true; any other value gives false and keeps the type.
    bool SetQueryType(int type);
    int GetQueryType() const;

    // ---- Column values of the current record ---------------------------------------------------------
    // The column as text; the result is its length and *text points at it. Numbers are edited into the
    // reader's text buffer (valid until the next GetDataAsChar), with a ',' between groups of three
    // digits when separators is non-zero, from the first non-blank. Character columns point into the
    // record (not copied, not NUL-terminated) without their trailing blanks, or with them for blank
    // mode 16. Null: *text null and 0. An edit failure or an unknown type: 0, *text unchanged.
    int GetDataAsChar(int column, int separators, const char** text, int blankMode);
    // 1 and the value stored; 0 for null, an unknown type or a failed conversion. Floats truncate
    // toward zero.
    int GetDataAsLong(int column, long* value);
    int GetDataAsDouble(int column, double* value);
    int GetDataType(int column);
    int IsNull(int column); // -1 null, 0 not
    void SetNull(int column, int null);
    int GetTotalDegit(int column);
    int GetDecimalDegit(int column);
    int GetDataLength(int column);
    // Compares two numeric texts as doubles: *result 1 equal, 2 first less, 3 first greater. 0 when
    // compared, or when a text is empty (*result then unchanged); otherwise the comparer's code.
    int CompareDataValue(LUMCString first, LUMCString second, int* result);
    int CompareDataValue(CString first, CString second, int* result);

private:
    friend struct CQDETBLServerTestAccess;
    struct Table; // the state copies share (engine/session/tblserver/tblserver_table.h)

    unsigned EndOpen(unsigned code, bool cursorOpened, DBAP_COMMAND* command);
    bool OpenTempFile(int fileMode);
    bool CreateTempFileIn(const char* directory, int fileMode);
    bool ReadFileRecords(long first, long count, unsigned char* destination);
    bool UseUtf8() const;
    // The column's entry and value, or null for a closed table or an index outside the columns.
    const unsigned char* ColumnEntry(int column) const;
    unsigned char* ColumnValue(int column) const;
    int EditNumber(int column, int separators, const char** text);

    std::shared_ptr<Table> m_table;
    DBAP_EXPRM m_selectParameter;
    int m_queryType;
    long m_virt_pos;
    CZovEdizSession* m_session;
    LUMCString m_tempPath;
    char m_text[kTextBufferSize];
};
