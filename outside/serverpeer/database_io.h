// The database-I/O service of the peer (FUNC_ID 0x77771111, function code u32 at 32), answered from
// the fixture's [dbtable] sections; a fixture without one leaves the FUNC_ID to its [answer] rules
// and the unmatched default. [answer] rules win over the service.
//
// Request fields read (offsets from the block start; names NUL-terminated in 40 bytes):
//   2 CHKDB: 316 database | 3 CHKTBL: 312 database, 352 table | 4 CNTSEL: 312 database, 352 command |
//   5 INFSEL: 312 database, 352 column header (i16 N), 368 command | 10 INFSELEX: 352 parameter,
//   376 header, 392 command | 6 OPNITB: 324 database, 368 header, 384 entries, 384 + 16N command |
//   11 OPNITBEX: 368 parameter, 392 header, 408 entries, 408 + 16N command |
//   7 REDREC, 8 CLSITB: 312 server cursor | 1 BGNTRN, 9 ENDTRN: nothing.  Command: u32 L, L bytes.
// Answers: 36 u32 server rcode | 40 id (12) | 52 text (256) | 312.. results:
//   2: 312 state (316 bytes) | 4: 312 column count (316) | 5, 10: the column header image at 312
//   (record length at 324), entries from 328 (indicator 0, type, length, precision, scale, and the
//   slot bytes A5 A5 A5 A5, which a client must not take) | 6, 11: 312 cursor number, 316 record count
//   (320) | 7: one batch of records cut into blocks (312 taken 0, 316 records in the block, 320 end
//   flag in the first block of the last batch, records from 324: the null bitmap of (N + 7) / 8
//   bytes, most significant bit first, then each value padded to its column's length: a fixed text
//   (81) with blanks and a fixed double-byte text (91) with full-width blanks 81 40, as a database
//   pads its CHAR columns; other values with zero bytes) | 1, 3, 8, 9: 312 bytes.
// A request without a table gets rcode 4 (CHKDB, CHKTBL) or 16 with a text; a cursor number the
// peer did not hand out gets 16.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fixture.h"

namespace serverpeer {

inline constexpr uint32_t kFuncDatabaseIo = 0x77771111;
// The bytes the peer writes into each entry's value slot of a description answer.
inline constexpr uint32_t kDbSlotMarker = 0xA5A5A5A5;

// A DBAP answer block: the header (FUNC_ID 0x77771111, `length`), the server rcode at 36, the id at
// 40 and the text at 52 (cut to their fields).
std::string DbapAnswerBlock(uint32_t length, uint32_t status, const std::string& id, const std::string& text,
                            uint16_t charset);

// One value of a result-table column in the bytes the record holds, from its text by the column's
// type: 21 and 22 a decimal integer (2 and 4 bytes, little endian); 31 a decimal number ("-12.5") as
// zoned digits and 40 as packed digits, aligned on the column's scale and filling its length (zoned:
// one ASCII digit a byte, the last byte's zone 4 plus or 5 minus; packed: two digits a byte, the sign
// nibble C or D last); 51 and 52 a floating number (4 and 8 bytes); 81 and 91 the text's bytes; 82 and
// 92 an i16 byte count, then the text's bytes. A text is a fixture VALUE (plain, "quoted" or hex:, so
// Shift_JIS or UTF-8 bytes go as hex:). Any other type takes hex bytes. false with the reason when the
// text does not read or does not fit the column.
bool EncodeDbValue(const DbColumn& column, std::string_view text, std::string* bytes, std::string* error);

// The records of `table`'s rows [first, first + count) as one read answer batch.
std::vector<std::string> DbapBatch(const DbTable& table, size_t first, size_t count, bool endFlag, uint16_t charset);

// A read answer that is to wait for the attention key before it goes out (`hold_batch`).
struct DbHold {
    bool wait = false;
    uint64_t attentions = 0; // the peer's attention count when the cursor was opened
    int timeout_ms = 0;
    std::string table; // its name, for ServerPeer::Release
};

class DatabaseIo {
public:
    explicit DatabaseIo(const std::vector<DbTable>& tables) : tables_(tables) {}

    // The answer chain of one request; *what names it for the log, violations get what the client
    // broke (a field outside its block). `attentions` is the peer's count of attention keys so far;
    // `hold` (when given) tells whether the answer is to wait for a further one.
    std::vector<std::string> Answer(const std::string& request, uint16_t charset, std::string* what,
                                    std::vector<std::string>* violations, uint64_t attentions = 0,
                                    DbHold* hold = nullptr);

private:
    struct Cursor {
        size_t table = 0;
        size_t next = 0; // the first row not yet sent
        size_t batches = 0;
        uint64_t attentions = 0; // attention keys before the open: a later one releases a held batch
    };
    const DbTable* Find(const std::string& database, const std::string* table, const std::string* command,
                        size_t* index) const;

    const std::vector<DbTable>& tables_;
    std::mutex mutex_; // guards what follows
    std::map<uint32_t, Cursor> cursors_;
    uint32_t nextCursor_ = 1001;
};

} // namespace serverpeer
