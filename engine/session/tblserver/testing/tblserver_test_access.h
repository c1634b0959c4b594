// What the reader's tests look at inside a CQDETBLServer: the shared table state (the local file's
// path, the cursor name, the reader's own file reads), and records placed straight into the reader's
// buffers for the value tests, which need no server.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "session/tblserver.h"
#include "tblserver_table.h"

struct CQDETBLServerTestAccess {
    static CQDETBLServer::Table* table(CQDETBLServer& reader) { return reader.m_table.get(); }
    static long FileReads(CQDETBLServer& reader) { return reader.m_table ? reader.m_table->fileReads : 0; }
    static std::string FilePath(CQDETBLServer& reader) {
        return reader.m_table ? std::string(static_cast<const char*>(reader.m_table->filePath)) : std::string();
    }
    static std::string CursorName(CQDETBLServer& reader) {
        return reader.m_table ? std::string(reader.m_table->cursor.name, sizeof reader.m_table->cursor.name) : "";
    }
    static long UseCount(CQDETBLServer& reader) { return reader.m_table.use_count(); }

    // One column of a placed record: its entry fields, null indicator and value bytes.
    struct Column {
        int16_t type = 0;
        int32_t length = 0;
        int16_t precision = 0;
        int16_t scale = 0;
        std::string value; // padded with zeros to the length
        int16_t indicator = 0;
    };
    // Makes `reader` an open table of one record holding `columns` (the value slots placed as an open
    // places them), with no cursor and no file.
    static void Place(CQDETBLServer& reader, const std::vector<Column>& columns) {
        reader.m_table = std::make_shared<CQDETBLServer::Table>();
        CQDETBLServer::Table& t = *reader.m_table;
        const int n = static_cast<int>(columns.size());
        uint32_t length = 0;
        for (const Column& c : columns) {
            length += static_cast<uint32_t>(c.length);
        }
        t.values = static_cast<yssrv_values*>(std::calloc(static_cast<size_t>(n) + 1, YSSRV_ENTRY_SIZE));
        yssrv_InitHeader(t.values, static_cast<int16_t>(n));
        yssrv_PutU32(yssrv_Bytes(t.values) + 12, length);
        t.record = static_cast<yssrv_dataarea*>(std::calloc(length + 13, 1));
        uint32_t slot = YSSRV_DATAAREA_HEAD_SIZE;
        for (int i = 0; i < n; ++i) {
            const Column& c = columns[static_cast<size_t>(i)];
            unsigned char* entry = yssrv_Entry(t.values, i);
            yssrv_PutI16(entry, c.indicator);
            yssrv_PutI16(entry + 2, c.type);
            yssrv_PutU32(entry + 4, static_cast<uint32_t>(c.length));
            yssrv_PutI16(entry + 8, c.precision);
            yssrv_PutI16(entry + 10, c.scale);
            yssrv_SetValueSlot(t.values, i, slot);
            std::memcpy(reinterpret_cast<unsigned char*>(t.record) + slot, c.value.data(),
                        std::min(c.value.size(), static_cast<size_t>(c.length)));
            slot += static_cast<uint32_t>(c.length);
        }
        t.columnCount = n;
        t.recordCount = 1;
        t.opened = 1;
    }
};
