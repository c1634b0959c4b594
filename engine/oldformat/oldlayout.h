// The old layout of a page (internal to LUM_OO_9000): `CQDEPLayout`, its record "LAD" (11 written
// unless a save catalog version is given; 0 to 11 read) with its six embedded lists, the repair of
// records below version 4, the pruning of closing dates no data item needs, its footing and automatic
// comment texts, and the conversion to and from the current layout.
//
// A record keeps the fields of its version: some are written for every version although a reader of
// that version reads them only from a later one (they are then trailing data after the last record of
// the file). The option word's high bits 0x10000 and 0x20000 are folded into 0x0020 and 0x2000 at
// write time and are not restored by a read.
//
// The page reaches its layout through `OldLayout`, so that the tests of the document file can put an
// empty record in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/fwd.h"
#include "mfc_archive.h"
#include "mfc_object.h"
#include "oldaxislists.h"
#include "olddatalists.h"
#include "oldrecord_io.h"
#include "qv_export.h"

class CQDEPLayout : public CObject {
    QV_DECLARE_SERIAL(CQDEPLayout)
public:
    static constexpr std::uint16_t kVersion = 11;
    static constexpr std::uint32_t kDefaultOption = 0x0E5C;
    static constexpr std::uint16_t kVersionNotSet = 0xFFFF;

    CQDEPLayout();
    ~CQDEPLayout() override = default;
    CQDEPLayout(const CQDEPLayout&) = delete;
    CQDEPLayout& operator=(const CQDEPLayout&) = delete;

    void Serialize(CArchive& ar) override;
    // Empties the six lists and the texts; the option words and the layout type take their defaults,
    // the null text the catalogue's (with a session). The analysis kind, texts and values, the time
    // display type and the catalog versions stay.
    void DeleteContents();
    void SetSession(CZovEdizSession* session);
    CZovEdizSession* GetSession() const { return m_session; }
    // The layout's own; the lists keep theirs.
    void SetDocument(CZovEdizDoc* document) { m_document = document; }
    CZovEdizDoc* GetDocument() const { return m_document; }
    std::uint16_t GetLoadCatalogVersion() const { return m_loadCatalogVersion; }
    void SetLoadCatalogVersion(std::uint16_t version) { m_loadCatalogVersion = version; }
    std::uint16_t GetSaveCatalogVersion() const { return m_saveCatalogVersion; }
    // Also on the data, row, column, condition, OR-condition and time-span lists, in this order.
    void SetSaveCatalogVersion(std::uint16_t version);
    int DataItemCount() const { return m_dataList.GetCount(); }
    int ConditionDataItemCount() const;

    void CopyToCQDEPLayout(CQDEPLayoutNew* layout);
    void CopyFromCQDEPLayout(CQDEPLayoutNew* layout);

    // Appends the parent table ids of the data items that `tables` does not hold yet, in item order; 1.
    int GetPatblid(lum_oldformat::Strings* tables) const;
    // One line per condition entry, cut to maxLen bytes; the third argument is not used.
    void GetFoottingString(lum_oldformat::Strings& lines, int maxLen, int unused);
    // Heading, data items, row and column headings, then the footing lines.
    void GetAutoCreateCommentString(lum_oldformat::Strings* lines, int maxLen);

    CQDEPColumnList m_columnList;
    CQDEPRowList m_rowList;
    CQDEPDataList m_dataList;
    CQDEPCondList m_condList;
    CQDEPOrCondList m_orCondList;
    CQDEPTimeSpanList m_timeSpanList;
    std::uint32_t m_option = kDefaultOption;
    std::uint16_t m_option2 = 0;
    std::uint32_t m_layoutType = 0;
    std::string m_nullText;
    std::string m_heading;
    std::uint16_t m_timeDisplayType = 4;
    CZovEdizSession* m_session = nullptr; // not owned
    CZovEdizDoc* m_document = nullptr;    // not owned
    lum_oldformat::Strings m_analysisItems1;
    lum_oldformat::Strings m_analysisItems2;
    std::uint32_t m_analysisKind = 0;
    std::string m_analysisText1;
    std::string m_analysisText2;
    std::uint32_t m_analysisValue = 0;
    std::uint32_t m_templateOption1 = 0;
    std::uint32_t m_templateOption2 = 0;
    std::uint32_t m_hugeMasterOption1 = 0;
    std::uint32_t m_hugeMasterOption2 = 0;
    std::string m_comment;
    std::string m_autoComment;
    std::uint16_t m_loadCatalogVersion = kVersionNotSet;
    std::uint16_t m_saveCatalogVersion = kVersionNotSet;

private:
    void Write(CArchive& ar);
    void Read(CArchive& ar);
    void ReadLists(CArchive& ar, std::uint16_t version);
    void EmptyLists();
    // The closing dates of the time control points whose table no data item uses.
    void PruneClosingDates();
    // Routes, time ids and real dates of a record below version 4, from the server.
    void RepairFromServer();
    std::string NullTextOfCatalogue() const;
};

namespace lum_oldformat {

class OldLayout {
public:
    virtual ~OldLayout() = default;
    virtual void Serialize(CArchive& ar) = 0;
    virtual void DeleteContents() = 0;
    virtual void SetSession(CZovEdizSession* session) = 0;
    virtual void SetDocument(CZovEdizDoc* document) = 0;
    virtual void SetSaveCatalogVersion(std::uint16_t version) = 0;
    virtual std::uint16_t GetLoadCatalogVersion() = 0;
    virtual int DataItemCount() = 0;          // the data list's items
    virtual int ConditionDataItemCount() = 0; // the condition list's data-item entries
    virtual void CopyTo(CQDEPLayoutNew* layout) = 0;
    virtual void CopyFrom(CQDEPLayoutNew* layout) = 0;
};

std::unique_ptr<OldLayout> MakeLayout();

// Test seam: layouts whose record is empty (nothing read or written), which take the data-item count
// and the load catalog version of the current layout they are converted from and hand the load
// catalog version back. Off: the old layout above.
QV_EXPORT void UseEmptyLayoutRecordsForTesting(bool on);

} // namespace lum_oldformat
