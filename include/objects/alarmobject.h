// CQDEOAlarmObjectNew: one alarm rule of a data item (library LUM_O_9000).
//
// Two conditions, each a text with a kind code, and the look of a marked value: text colour,
// background colour and image index. The object model only keeps, copies and saves the rules; the
// client that shows results evaluates them. A data item owns its rules and saves each inside its own
// record as the record "ALARMOBJ" (fixed version 13, read up to 17). The old-format reader fills the
// fields one to one.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "engine/fwd.h"
#include "lumcstring.h"
#include "mfc_string.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"

class QV_EXPORT CQDEOAlarmObjectNew : public CZovedizObject {
    friend class OldFormatAccess;

public:
    // Conditions "0" and "0", kinds 1 and 0, text colour 255, background 65535, image 0.
    CQDEOAlarmObjectNew();
    // Every field, the root's chain and unique id included.
    CQDEOAlarmObjectNew(const CQDEOAlarmObjectNew& other);
    // The seven fields; the target's chain and unique id stay.
    CQDEOAlarmObjectNew& operator=(const CQDEOAlarmObjectNew& other);

    // ---- Virtual operations, in slot order ------------------------------------------------------
    ~CQDEOAlarmObjectNew() override;
    void Serialize2(std::fstream* stream, short mode) override;

    void SetAlarmCondition(LUMCString first, int firstKind, LUMCString second, int secondKind);
    void SetAlarmCondition(CString first, int firstKind, CString second, int secondKind);
    void GetAlarmCondition(LUMCString& first, int* firstKind, LUMCString& second, int* secondKind);
    void GetAlarmCondition(CString& first, int* firstKind, CString& second, int* secondKind);
    void SetTextColor(int color);
    int GetTextColor();
    void SetBkColor(int color);
    int GetBkColor();
    void SetImageIndex(int index);
    int GetImageIndex();

private:
    LUMCString m_strCondition1;
    int32_t m_iConditionKind1;
    LUMCString m_strCondition2;
    int32_t m_iConditionKind2;
    int32_t m_iTextColor;
    int32_t m_iBkColor;
    int32_t m_iImageIndex;
};
