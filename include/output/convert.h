// CQDEConvert: the older converter of a result into text outputs (library LUM_C_9000).
//
// The page sends every output type that the front end (output/conv.h) does not serve through it,
// among them separated text, which the summary report writes as CSV. It feeds the table writer record
// by record: `Open` with the heading lines (tab-separated fields, lines ended by CR LF) and the column
// descriptions, `Write` per record, `Close` for the result (in global memory when no path was given).
// A field whose null indicator is -1 is written as an empty cell. Return codes: 1 success; `Open` 4
// (more than 256 columns) or 5 (more than 8192 lines) for the kinds 4 and 5; `Write` 8 or 2. The table
// writer stays inside the library, so the class is opaque.
#pragma once

#include <memory>

#include "qv_export.h"

// A column description of the table writer.
struct yssrv_values;

class QV_EXPORT CQDEConvert {
public:
    CQDEConvert();
    // Frees a work area the converter allocated.
    ~CQDEConvert();
    CQDEConvert(const CQDEConvert&) = delete;
    CQDEConvert& operator=(const CQDEConvert&) = delete;

    // `table` receives the table writer's handle.
    int Open(void* handle, int* rc, const char* path, long rowCount, char* titleText, yssrv_values* columns, short type,
             char* columnSelection, char* columnMasks, void* work, void** table);
    // `record` is the record itself: the values of every column one after the other in their lengths
    // (the data area behind its 8-byte head); the null indicators are those of the column descriptions.
    int Write(int* rc, char* record, void* table);
    int Close(int* rc, void** memory, void* table);
    // Writes the values of column `column` (from 0) empty.
    void SetNull(int column);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
