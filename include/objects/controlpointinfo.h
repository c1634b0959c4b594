// QDEO_ControlPointInfo: a control point's description as the server dictionary gave it, kept by the
// control point after its first information query (library LUM_O_9000).
//
// One value per output of the dictionary's detailed description, in the order of those outputs, and
// the two related control points that the description names. The record owns them: the control point
// that owns the record deletes both before the record (CQDELAdminPointObjectNew::DeleteControlPointInfo),
// so the record itself deletes nothing.
#pragma once

#include <cstdint>

#include "engine/fwd.h"
#include "lumcstring.h"

struct QDEO_ControlPointInfo {
    LUMCString m_strName;                            // the control point's name
    LUMCString m_strComment;                         // its comment
    LUMCString m_strFirstDate;                       // "YYYY/MM/DD", empty when the dictionary holds none
    LUMCString m_strSecondDate;                      // the same form
    LUMCString m_strText;                            // the text the description carries after its dates
    std::int32_t m_iCode{};                          // 1, 2 or 3 as the dictionary gives it
    std::int32_t m_iDicType{};                       // the dictionary type (1 to 12)
    std::int32_t m_iKind{};                          // 1 or 2
    LUMCString m_strSchema;                          // schema of the master table
    LUMCString m_strTable;                           // the master table
    LUMCString m_strCodeColumn;                      // its code column
    LUMCString m_strLabelColumn;                     // its label column
    LUMCString m_strSortKeyColumn;                   // its sort-key column
    std::int32_t m_iOrderCode{};                     // 1, 2, or 0 for any other value of the dictionary
    std::int32_t m_iRelatedId1{};                    // dictionary id of the first related control point
    LUMCString m_strRelatedName1;                    // its name
    std::int32_t m_iRelatedId2{};                    // dictionary id of the second related control point
    LUMCString m_strRelatedName2;                    // its name
    CQDELAdminPointObjectNew* m_pRelated1 = nullptr; // owned; null when the first name is empty
    CQDELAdminPointObjectNew* m_pRelated2 = nullptr; // owned; null when the second name is empty
};
