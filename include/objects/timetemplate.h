// CQDELTimeTemplateObjectNew: a time template, a time point whose contents survive clearing
// (library LUM_O_9000).
//
// It differs from a time point only in this: DeleteContents does nothing (so an assignment puts the
// source's category, condition, sort-key and route elements in front of those it holds), it builds no
// time display columns from the dictionary, and its record adds "LTMPO" behind the time point's.
#pragma once

#include "engine/fwd.h"
#include "objects/timepoint.h"
#include "qv_export.h"

class QV_EXPORT CQDELTimeTemplateObjectNew : public CQDELTimePointObjectNew {
    friend class OldFormatAccess;

public:
    explicit CQDELTimeTemplateObjectNew(CZovEdizSession* session = nullptr);
    // Through the time point's copy constructor and copy assignment.
    CQDELTimeTemplateObjectNew(const CQDELTimeTemplateObjectNew& other);
    CQDELTimeTemplateObjectNew& operator=(CQDELTimeTemplateObjectNew& source);

    // ---- Virtual operations replaced here, in slot order -------------------------------------------
    ~CQDELTimeTemplateObjectNew() override;
    void Serialize2(std::fstream* stream, short mode) override;
    // The control point's display columns, without the time point's time display columns.
    int GetDispray(PtrList* columns, int create) override;
    CQDELAdminPointObjectNew& operator=(CQDELAdminPointObjectNew& source) override;
    void DeleteContents() override;

    using CQDELTimePointObjectNew::GetDispray;
};
