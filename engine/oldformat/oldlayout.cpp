#include "oldlayout.h"

#include <atomic>

#include "document/layout.h"
#include "document/lists.h"
#include "engine/pending.h"

namespace lum_oldformat {
namespace {

std::atomic<bool> g_emptyRecords{false};

class PendingLayout : public OldLayout {
public:
    void Serialize(CArchive&) override { ENGINE_PENDING("CQDEPLayout::Serialize"); }
    void DeleteContents() override {}
    void SetSession(CZovEdizSession*) override {}
    void SetDocument(CZovEdizDoc*) override {}
    void SetSaveCatalogVersion(std::uint16_t version) override { m_save = version; }
    std::uint16_t GetLoadCatalogVersion() override { ENGINE_PENDING("CQDEPLayout::GetLoadCatalogVersion"); }
    int DataItemCount() override { ENGINE_PENDING("CQDEPLayout::DataItemCount"); }
    int ConditionDataItemCount() override { ENGINE_PENDING("CQDEPLayout::ConditionDataItemCount"); }
    void CopyTo(CQDEPLayoutNew*) override { ENGINE_PENDING("CQDEPLayout::CopyToCQDEPLayoutNew"); }
    void CopyFrom(CQDEPLayoutNew*) override { ENGINE_PENDING("CQDEPLayout::CopyFromCQDEPLayoutNew"); }

private:
    std::uint16_t m_save = 0xFFFF;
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
    return std::make_unique<PendingLayout>();
}

void UseEmptyLayoutRecordsForTesting(bool on) {
    g_emptyRecords.store(on);
}

} // namespace lum_oldformat
