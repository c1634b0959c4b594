// The state that copies of one CQDETBLServer share: the open table's resources and the counters that
// describe them. The last holder to let go closes the cursor, ends the transaction and removes the
// local file (CQDETBLServer::MergeCloseTBL).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "clients/lumvw_dbap.h"
#include "lum_f.h"
#include "lumcstring.h"
#include "session/tblserver.h"

namespace lumd {

// The longest record the reader holds: a server description beyond it is refused at open.
inline constexpr uint32_t kMaxRecordLength = 16u << 20;
// The longest path of the system's temporary directory the reader takes.
inline constexpr size_t kMaxTempDirectory = 260;

// Seams for tests that link the session's objects directly.
// The process-wide cursor counter (the next cursor is named after value + 1).
void TblSetCursorCounter(uint16_t value);
// The file names tried for a local file, in place of random ones: attempt 0, 1, ... (null: random).
void TblSetTempNameSource(std::string (*source)(unsigned attempt));

} // namespace lumd

struct CQDETBLServer::Table {
    YSSRV_CURSOR cursor{};
    int opened = 0;
    yssrv_dataarea* record = nullptr; // record length + 13 bytes (8-byte head, record, slack)
    yssrv_values* values = nullptr;   // (column count + 1) * 16 bytes
    long recordCount = 0;
    long columnCount = 0;
    int file = -1; // lum_f handle, -1 when none
    LUMCString filePath;
    long readNum = 0;
    int fetching = 0;
    long windowFirst = 0;
    long windowCount = 0;
    long windowCapacity = 0;
    unsigned char* window = nullptr; // windowCapacity records, C allocator
    int transaction = 0;
    // The file position stands at the end of the file (nothing sought since the last append).
    bool atEnd = false;
    // The server did not confirm the last close of the cursor (its message is registered).
    bool closeFailed = false;
    // One record as the file holds it (null indicators, then the data): the staging of an append.
    unsigned char* staging = nullptr;
    // The lum_read calls on the local file, for the tests that show a window read touches no file.
    long fileReads = 0;

    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    // The close has released all of it; this only keeps an interrupted reader from leaving a file.
    ~Table() {
        if (file >= 0) {
            lum_close(file);
        }
        if (!filePath.IsEmpty()) {
            unlink(filePath);
        }
        std::free(staging);
        std::free(window);
        std::free(record);
        std::free(values);
    }

    // 2 * column count + record length; 0 while nothing is described.
    long RecordSize() const {
        return values == nullptr ? 0 : 2 * columnCount + static_cast<long>(yssrv_GetRecordLength(values));
    }
};
