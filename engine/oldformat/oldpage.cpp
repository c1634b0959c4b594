// CZovEdizDocPage: one page of the older-format document, the record "DOCPAGE" (version 11 written,
// 0 to 11 read): creation time, time span, then the page's layout record. The page's layout and the
// tests' empty stand-in for it live here, outside the sources the record tests build in, so that the
// seam's switch exists once.
#include <atomic>

#include "document/layout.h"
#include "document/lists.h"
#include "olddocument.h"
#include "oldformat_access.h"
#include "session/exception.h"
#include "session/session.h"

QV_IMPLEMENT_SERIAL(CZovEdizDocPage, CObject, 1)

namespace {

constexpr int kPlaceConditions = 3;
constexpr int kPlaceData = 4;
constexpr int kPlaceBoth = 28;

std::int32_t Low32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
}

} // namespace

// A page made by a load has no catalog versions of its own (the record holds none): "not chosen".
CZovEdizDocPage::CZovEdizDocPage()
    : m_layout(lum_oldformat::MakeLayout()), m_loadCatalogVersion(lum_oldformat::kVersionNotChosen),
      m_saveCatalogVersion(lum_oldformat::kVersionNotChosen) {}

CZovEdizDocPage::CZovEdizDocPage(lum_oldformat::OldDocument* document) : CZovEdizDocPage() {
    if (document != nullptr) {
        SetSession(document->session, document);
        m_time = document->time;
    }
}

// The session may be gone before the document (a client may delete its session first): emptying
// the layout on the way out must not fetch its null text from that session's catalogue.
CZovEdizDocPage::~CZovEdizDocPage() {
    m_layout->SetSession(nullptr);
    DeleteContents();
}

void CZovEdizDocPage::SetSession(CZovEdizSession* session, lum_oldformat::OldDocument*) {
    m_pSession = session;
    m_layout->SetSession(session);
}

void CZovEdizDocPage::SetSaveCatalogVersion(std::uint16_t version) {
    m_saveCatalogVersion = version;
    m_layout->SetSaveCatalogVersion(version);
}

int CZovEdizDocPage::GetDataItemNumber(int place) {
    if (m_pSession == nullptr)
        throw CZovEdizException("", false, lum_oldformat::kCodeNoSession);
    m_pSession->ClearServerMessage();
    switch (place) {
    case kPlaceData:
        return m_layout->DataItemCount();
    case kPlaceConditions:
        return m_layout->ConditionDataItemCount();
    case kPlaceBoth:
        return m_layout->DataItemCount() + m_layout->ConditionDataItemCount();
    default:
        return 0;
    }
}

void CZovEdizDocPage::CopyToCZovEdizDocPage(CZovEdizDocPageNew* page) {
    OldFormatAccess::SetFields(
        *page, {m_pSession, Low32(m_time), Low32(m_timeSpan), m_loadCatalogVersion, m_saveCatalogVersion});
    m_layout->SetDocument(page->GetDocumentPtr());
    m_layout->CopyTo(page->GetLayoutObject());
}

void CZovEdizDocPage::CopyFromCZovEdizDocPage(CZovEdizDocPageNew* page) {
    const OldFormatAccess::PageFields f = OldFormatAccess::Fields(*page);
    m_pSession = f.session;
    m_time = f.time;
    m_timeSpan = f.timeSpan;
    m_loadCatalogVersion = f.load;
    m_saveCatalogVersion = f.save;
    m_layout->SetSession(m_pSession);
    m_layout->CopyFrom(page->GetLayoutObject());
}

void CZovEdizDocPage::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteRecordHead(lum_oldformat::kPageTag, lum_oldformat::kPageVersion);
        ar.WriteTime(m_time);
        ar.WriteTime(m_timeSpan);
    } else {
        ar.ReadRecordHead(lum_oldformat::kPageTag, lum_oldformat::kPageVersion);
        m_time = ar.ReadTime();
        m_timeSpan = ar.ReadTime();
    }
    m_layout->Serialize(ar);
}

// ---- The page's layout -----------------------------------------------------------------------------

namespace lum_oldformat {
namespace {

std::atomic<bool> g_emptyRecords{false};

class PageLayout : public OldLayout {
public:
    void Serialize(CArchive& ar) override { m_layout.Serialize(ar); }
    void DeleteContents() override { m_layout.DeleteContents(); }
    void SetSession(CZovEdizSession* session) override { m_layout.SetSession(session); }
    void SetDocument(CZovEdizDoc* document) override { m_layout.SetDocument(document); }
    void SetSaveCatalogVersion(std::uint16_t version) override { m_layout.SetSaveCatalogVersion(version); }
    std::uint16_t GetLoadCatalogVersion() override { return m_layout.GetLoadCatalogVersion(); }
    int DataItemCount() override { return m_layout.DataItemCount(); }
    int ConditionDataItemCount() override { return m_layout.ConditionDataItemCount(); }
    void CopyTo(CQDEPLayoutNew* layout) override { m_layout.CopyToCQDEPLayout(layout); }
    void CopyFrom(CQDEPLayoutNew* layout) override { m_layout.CopyFromCQDEPLayout(layout); }

private:
    CQDEPLayout m_layout;
};

class EmptyLayout : public OldLayout {
public:
    void Serialize(CArchive&) override {}
    void DeleteContents() override {}
    void SetSession(CZovEdizSession*) override {}
    void SetDocument(CZovEdizDoc*) override {}
    void SetSaveCatalogVersion(std::uint16_t) override {}
    std::uint16_t GetLoadCatalogVersion() override { return m_load; }
    int DataItemCount() override { return m_data; }
    int ConditionDataItemCount() override { return 0; }
    void CopyTo(CQDEPLayoutNew* layout) override { layout->SetLoadCatalogVersion(m_load); }
    void CopyFrom(CQDEPLayoutNew* layout) override {
        m_load = layout->GetLoadCatalogVersion();
        m_data = layout->GetDataList()->GetCount();
    }

private:
    std::uint16_t m_load = 0xFFFF;
    int m_data = 0;
};

} // namespace

std::unique_ptr<OldLayout> MakeLayout() {
    if (g_emptyRecords.load())
        return std::make_unique<EmptyLayout>();
    return std::make_unique<PageLayout>();
}

void UseEmptyLayoutRecordsForTesting(bool on) {
    g_emptyRecords.store(on);
}

} // namespace lum_oldformat
