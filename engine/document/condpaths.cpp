// CZovEdizDoc: the condition-file paths of the data items used as conditions. A document file keeps
// them relative to its own folder, so that a document and its condition files move together; in
// memory they are full paths. The path arithmetic is the data item's own (condfile_paths.cpp): "/"
// and "\" both separate when read, and what it builds uses "/", the separator of this system.
//
// The walk reads the condition lists directly rather than through the page's item lookups: those
// want a bound session, and a save without one must still store relative paths.
#include <functional>

#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"

namespace {

constexpr const char* kDataItemClass = "CQDELDataDetailObjectNew";

using PathRule = std::function<LUMCString(CQDELDataDetailObjectNew&, const LUMCString& folder, const LUMCString&)>;

void ConvertConditionPaths(LUMCArray<void*, void*>& pages, const LUMCString& documentPath, const PathRule& rule) {
    for (int p = 0; p < pages.GetSize(); ++p) {
        auto* page = static_cast<CZovEdizDocPageNew*>(pages.GetAt(p));
        CQDEPLayoutNew* layout = page == nullptr ? nullptr : page->GetLayoutObject();
        CQDEPCondListNew* conditions = layout == nullptr ? nullptr : layout->GetCondList();
        if (conditions == nullptr)
            continue;
        for (int i = 0; i < conditions->GetCount(); ++i) {
            auto* entry = static_cast<CZovedizObject*>(conditions->GetDetailArray()->GetAt(i));
            if (entry == nullptr || !entry->IsKindOf(kDataItemClass))
                continue;
            auto* item = static_cast<CQDELDataDetailObjectNew*>(entry);
            LUMCString path;
            item->GetImportedCondFilePath(path);
            if (path.bytes().empty())
                continue;
            LUMCString folder = item->getFileDir(documentPath);
            LUMCString converted = rule(*item, folder, path);
            item->SetImportedCondFilePath(converted);
        }
    }
}

} // namespace

void CZovEdizDoc::SetDataItemConditionRelativePath(LUMCString documentPath) {
    ConvertConditionPaths(m_DocPageArray, documentPath,
                          [](CQDELDataDetailObjectNew& item, const LUMCString& folder, const LUMCString& path) {
                              return item.getRelativePath(folder, path);
                          });
}

void CZovEdizDoc::SetDataItemConditionFullPath(LUMCString documentPath) {
    ConvertConditionPaths(m_DocPageArray, documentPath,
                          [](CQDELDataDetailObjectNew& item, const LUMCString& folder, const LUMCString& path) {
                              return item.getFullPath(folder, path);
                          });
}
