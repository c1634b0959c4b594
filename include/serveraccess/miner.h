// CQDEIMiner: hands an analysis result to the outside data-mining viewer through the viewer bridge
// LUMXINTR_9000 (library LUM_I_9000).
//
// The class has no state. It follows the shape of the server-access convention (client handle and
// message buffer first) but sends no request and registers no message: the bridge shows every
// failure of the viewer in a message box and deletes the data file.
//
// PellaMinerCall builds one 248-byte layout record per column from element i of the parallel arrays
// (zero-filled first): text 1 (at most 39 bytes), value 1, text 2 (51), text 3 (39), values 2 to 7,
// the selection character ('0' for a selection of 0, '1' for 1, else a zero byte) and text 4 (83).
// A longer text is cut at its field's width less one without splitting a double-byte character of
// the ANSI code page (display labels, so cutting is the sound form). It calls ChartLoomix with the
// client handle, the name, the data file, the count, the records, texts A and B, numbers A and B,
// texts C and D, number C, text E and the two references, frees the records when the bridge returns,
// and gives 1 whatever the bridge did. A count below 0, or an array that is null or holds fewer than
// `count` elements, is refused before anything is built: 0, the bridge not called (also when memory
// for the records cannot be had).
//
// Widths: the Windows `long` numbers are int32_t.
#pragma once

#include <cstdint>

#include "lumcmfc.h"
#include "mfc_types.h"
#include "qv_export.h"
#include "serveraccess/regmessage.h"

class QV_EXPORT CQDEIMiner {
public:
    using TextArray = LUMCArray<LUMCString, const LUMCString&>;
    using ValueArray = LUMCArray<unsigned int, unsigned int>;

    CQDEIMiner();

    // IsInstalledChartLoomix of the viewer bridge: 1 when the viewer is installed.
    int IsMinerEnable();

    int PellaMinerCall(void* cv, CQDEDRegisterMessage* messages, TextArray* texts1, ValueArray* values1,
                       TextArray* texts2, TextArray* texts3, ValueArray* values2, ValueArray* values3,
                       ValueArray* values4, ValueArray* values5, ValueArray* values6, ValueArray* values7,
                       ValueArray* selections, TextArray* texts4, LUMCString name, int count, const char* dataFile,
                       LUMCString textA, LUMCString textB, int32_t numberA, int32_t numberB, LUMCString textC,
                       LUMCString textD, int32_t numberC, LUMCString textE, void* tableHead, void* further);
    // The same with MFC arrays and strings, converted first.
    int PellaMinerCall(void* cv, CQDEDRegisterMessage* messages, CStringArray* texts1, CUIntArray* values1,
                       CStringArray* texts2, CStringArray* texts3, CUIntArray* values2, CUIntArray* values3,
                       CUIntArray* values4, CUIntArray* values5, CUIntArray* values6, CUIntArray* values7,
                       CUIntArray* selections, CStringArray* texts4, CString name, int count, const char* dataFile,
                       CString textA, CString textB, int32_t numberA, int32_t numberB, CString textC, CString textD,
                       int32_t numberC, CString textE, void* tableHead, void* further);
};
