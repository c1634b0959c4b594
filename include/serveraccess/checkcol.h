// CQDEICheckCol: the server's verdict on the control points of a table that the report layout is
// about to query (library LUM_I_9000).
//
// The class has no state. Calls follow the convention of getinfo.h: client handle and the session's
// message buffer first, 1 or 0 with the server's message registered.
#pragma once

#include <cstdint>

#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_types.h"
#include "qv_export.h"
#include "serveraccess/regmessage.h"

class QV_EXPORT CQDEICheckCol {
public:
    using IdList = LUMCArray<unsigned long, unsigned long>;
    using FlagList = LUMCArray<unsigned int, unsigned int>;
    using StringList = LUMCArray<LUMCString, const LUMCString&>;

    // Has the server evaluate the control points `pointIds` with their `names` (cut to 79
    // characters) of table `qualifiedTable` ("schema.table"; a part over 39 characters is refused).
    // Each distinct pair of id and name (names compared with case) is sent once, in input order;
    // every input position gets one element in each of the six outputs, a repeated pair a copy of
    // its first occurrence's. The verdict is kept as the server sends it, so the six lists always
    // line up with the input. The outputs are emptied whatever the outcome; on 0 they stay empty.
    // `names` shorter than `pointIds` gives 0 with nothing sent; an empty list gives 1 and sends
    // nothing.
    int CheckCol(void* cv, CQDEDRegisterMessage* messages, const IdList& pointIds, const StringList& names,
                 const char* qualifiedTable, FlagList* verdicts, IdList* values, StringList* firstTexts,
                 StringList* secondTexts, IdList* numbers, StringList* thirdTexts);
    // MFC form: the six arrays are emptied first and filled only on 1.
    int CheckCol(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& pointIds, const CStringArray& names,
                 const char* qualifiedTable, CUIntArray* verdicts, CDWordArray* values, CStringArray* firstTexts,
                 CStringArray* secondTexts, CDWordArray* numbers, CStringArray* thirdTexts);
};
