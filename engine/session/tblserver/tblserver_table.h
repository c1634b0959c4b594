// The state that copies of one CQDETBLServer share: the open table's resources and the counters that
// describe them. The last holder to let go closes the cursor, ends the transaction and removes the
// local file (CQDETBLServer::MergeCloseTBL).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "clients/lumvw_dbap.h"
#include "lumcstring.h"
#include "session/tblserver.h"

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
    // The lum_read calls on the local file, for the tests that show a window read touches no file.
    long fileReads = 0;

    Table() = default;
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table() {
        std::free(window);
        std::free(record);
        std::free(values);
    }

    // 2 * column count + record length; 0 while nothing is described.
    long RecordSize() const {
        return values == nullptr ? 0 : 2 * columnCount + static_cast<long>(yssrv_GetRecordLength(values));
    }
};
