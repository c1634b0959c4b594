// CQDELDisprayColObjectNew: one shown column of a control point (library LUM_O_9000).
//
// The control point's codes, labels or another attribute as the dictionary lists them: heading,
// dictionary id and type (1 and 2 are the columns a control point addresses as master 1 and master
// 0), the labels of its categories, width (ZOV_NONE_ID: not set), display flags and the link to its
// control point, which creates and owns it. Layout lists hold pointers to it; a page saves it as the
// record "LDCO". Time control points use CQDELDisplayTimeObjectNew.
#pragma once

#include <cstdint>
#include <string>

#include "engine/fwd.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "mfc_string.h"
#include "objects/zovedizobject.h"
#include "qv_export.h"

class CStringArray;
class CPtrArray;

class QV_EXPORT CQDELDisprayColObjectNew : public CZovedizObject {
    friend class OldFormatAccess;

public:
    using TextList = LUMCArray<LUMCString, const LUMCString&>;
    using PtrList = LUMCArray<void*, void*>;

    CQDELDisprayColObjectNew();
    // Every field, the class-name chain, the unique id, the link and the save catalog version.
    CQDELDisprayColObjectNew(const CQDELDisprayColObjectNew& other) = default;

    // ---- Virtual operations, in slot order ---------------------------------------------------------
    ~CQDELDisprayColObjectNew() override = default;
    void Serialize2(std::fstream* stream, short mode) override;
    virtual void SetData(unsigned long id, LUMCString heading, unsigned short type, CQDELAdminPointObjectNew* point);
    // The column's settings; the target keeps its link, its save catalog version, chain and unique id.
    virtual CQDELDisprayColObjectNew& operator=(const CQDELDisprayColObjectNew& source);

    // ---- Identity and heading ----------------------------------------------------------------------
    void GetData(unsigned long& id, LUMCString& heading, unsigned short& type);
    std::uint32_t GetId() { return m_dwId; }
    void SetId(std::uint32_t id) { m_dwId = id; }
    unsigned short GetType() { return m_nType; }
    LUMCString GetHead() { return m_strHead; }
    CString mfc_GetHead();
    void SetHead(LUMCString& heading) { m_strHead = heading; }
    void SetHead(CString& heading);
    // The heading; the const char* form hands out the heading's own characters.
    void GetText(const char** text);
    void GetText(LUMCString& text);
    void GetText(CString& text);

    // ---- Labels ------------------------------------------------------------------------------------
    TextList& GetLabel() { return m_arrLabel; }
    CStringArray mfc_GetLabel();
    void SetLabel(TextList& labels);
    void SetLabel(CStringArray& labels);
    // Empties the labels and hands out the array for the control point to fill.
    TextList* GetLabelPtr();
    // An index outside the labels gives an empty text.
    void GetLabel(int index, LUMCString* out);
    int GetLabel(PtrList* out, int reload, int mode, LUMCString& key, unsigned long option);
    int GetLabel(long limit, PtrList* out, int reload, int mode, LUMCString& key, unsigned long option);
    int GetLabel(CPtrArray* out, int reload, int mode, CString& key, unsigned long option);
    int GetLabel(long limit, CPtrArray* out, int reload, int mode, CString& key, unsigned long option);

    // ---- The control point -------------------------------------------------------------------------
    CQDELAdminPointObjectNew* GetAdmitOb() { return m_pAdmitOb; }
    void SetAdmitOb(CQDELAdminPointObjectNew* point) { m_pAdmitOb = point; }
    // 2 for null, 1 for a control point, 4 for any other object.
    int CheckAdmitOb(CQDELAdminPointObjectNew* point);
    unsigned int GetAdimnUID() { return m_uAdminUID; }
    // The exist flag is the control point's.
    void SetExistFlag(int exists);
    int GetExistFlag();

    // ---- Display settings --------------------------------------------------------------------------
    void SetWidth(unsigned long width);
    unsigned long GetWidth();
    void SetMaxCellLength(unsigned short length) { m_nMaxCellLength = length; }
    unsigned short GetMaxCellLength() { return m_nMaxCellLength; }
    void SetOpenFlag(int open);
    int GetOpenFlag();
    void SetSelectedFlag(int selected);
    int GetSelectedFlag();
    int GetIsDispTotalLabel() { return m_iIsDispTotalLabel; }
    void SetIsDispTotalLabel(int display) { m_iIsDispTotalLabel = display; }
    // 1 when the display type chose this column for the master column, else 0.
    int GetIsDispMaster() { return m_iIsDispMaster; }
    void SetIsDispMaster(int master) { m_iIsDispMaster = master; }
    unsigned short GetSaveCatalogVersion();
    void SetSaveCatalogVersion(unsigned short version);
    std::string GetWebData();
    void SetWebData(std::string data);
    // The condition text: heading, ": " and the labels in the condition, cut to the maximum length.
    void GetFootString(LUMCString* out, int maximum, bool ignoreSetting);

protected:
    std::uint32_t m_dwId;                 // dictionary id of the column
    LUMCString m_strHead;                 // heading
    TextList m_arrLabel;                  // labels of the categories, in category order
    std::uint16_t m_nType;                // dictionary type of the column
    CQDELAdminPointObjectNew* m_pAdmitOb; // the owning control point, not owned here
    std::uint32_t m_uAdminUID;            // the control point's unique id in the record
    std::uint32_t m_dwWidth;              // ZOV_NONE_ID: not set
    std::uint16_t m_nMaxCellLength;       // longest cell text; not saved
    std::uint16_t m_nFlag;                // 1 open, 0x10 selected
    int m_iIsDispTotalLabel;              // the total label is shown
    std::uint16_t m_nSaveCatalogVersion;  // ZOV_NONE_WORD when not set
    LUMCString m_strWebData;              // free text kept for web clients
    LUMCString m_strReserve1;             // record version 21
    int m_iReserve1;
    int m_iReserve2;
    LUMCString m_strReserve2; // record version 22
    LUMCString m_strReserve3;
    LUMCString m_strReserve4;
    LUMCString m_strReserve5;
    std::int32_t m_lReserve1;
    std::int32_t m_lReserve2;
    std::int32_t m_lReserve3;
    int m_iIsDispMaster; // shown as the master column; not saved
};
