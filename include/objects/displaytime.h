// CQDELDisplayTimeObjectNew: a display column of a time control point (library LUM_O_9000).
//
// No data of its own and no record of its own ("LDCO" as the display column); it adds the texts of
// the control point's periods: the condition text, the start and end texts, the side-heading text of
// the aggregation period and the headings under which the column can appear.
#pragma once

#include "engine/fwd.h"
#include "lumcstring.h"
#include "objects/displaycolumn.h"
#include "qv_export.h"

class QV_EXPORT CQDELDisplayTimeObjectNew : public CQDELDisprayColObjectNew {
    friend class OldFormatAccess;

public:
    CQDELDisplayTimeObjectNew();
    CQDELDisplayTimeObjectNew(const CQDELDisplayTimeObjectNew& other) = default;
    CQDELDisplayTimeObjectNew& operator=(const CQDELDisplayTimeObjectNew& source) {
        CQDELDisprayColObjectNew::operator=(source);
        return *this;
    }

    // ---- Virtual operations replaced or added here, in slot order ----------------------------------
    ~CQDELDisplayTimeObjectNew() override = default;
    void Serialize2(std::fstream* stream, short mode) override;
    CQDELDisprayColObjectNew& operator=(const CQDELDisprayColObjectNew& source) override;
    // The heading, ": " and the aggregation period.
    virtual void GetFootStringSIDEHEAD(LUMCString* out, int maximum);

    // ---- Period texts ------------------------------------------------------------------------------
    // The heading, ": " and the condition period.
    void GetFootString(LUMCString* out, int maximum, bool ignoreSetting);
    // Part 1 and 4 the start, 2 start and end, 3 and 5 the end of the condition period.
    void GetFootStringSTARTEND(LUMCString* out, int maximum, int part);
    void CreateHeadList(int* status, TextList* headings);
    void CreateHeadList(int* status, CStringArray* headings);
};
