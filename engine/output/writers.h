// Making the writer of an output type (inside LUM_C_9000).
//
// The front end asks NewWriter for the writer of the type word's low four bits; each writer's source
// defines its maker, and a type without a writer is refused by the front end. The HTML, ruled-text and
// spreadsheet writers are given the front end's converter pointer, which they keep and do not use.
#pragma once

#include "qv_export.h"

class CK_OutputBase;

// True for the types with a writer: 1 plain text, 6 SDF, 7 HTML, 8 ruled text, 9 BIFF8, 10 XML,
// 15 BIFF5.
bool IsWriterType(int writerType);
// The writer of `writerType` (the type word's low four bits), or null for a type without a writer.
CK_OutputBase* NewWriter(int writerType, void* cvt);

CK_OutputBase* NewSdfWriter();             // 6
CK_OutputBase* NewHtmlWriter(void* cvt);   // 7
CK_OutputBase* NewFramedWriter(void* cvt); // 8
CK_OutputBase* NewBiffWriter(void* cvt);   // 9, BIFF8 book
CK_OutputBase* NewXmlWriter();             // 10
CK_OutputBase* NewExcelWriter(void* cvt);  // 15, BIFF5 book

// Test seam: a maker that replaces NewWriter for the front end's writer types (null restores it).
// Exported, so that the tests of the libraries above drive their pages' books through a scripted
// writer too (they build the writer base's sources in, whose classes stay hidden here).
using WriterMaker = CK_OutputBase* (*)(int writerType, void* cvt);
QV_EXPORT void SetWriterMakerForTesting(WriterMaker maker);
