// The operation-log records of a layout's control points (internal to LUM_A_9000): what
// CQDEPLayoutNew::GetCPInfoForBeginOperation allocates into the records, and how the caller gives it
// back once the operation log has the records.
#pragma once

#include "lumvw.h"

namespace lum_document {

// Releases the heading copy and the table array of each of the first `count` records and sets both
// to null; records without them are left alone, so a partly filled array is released alike.
void ReleaseCPInfoForBeginOperation(DICOpeInfo_CP* records, int count);

} // namespace lum_document
