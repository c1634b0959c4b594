// What the report document's tests share: DocumentProbe, the tests' view of the fields that no public
// accessor shows (the release list, the active index as stored, the document time).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "document/document.h"
#include "docframe.h"

class DocumentProbe {
public:
    explicit DocumentProbe(CZovEdizDoc& doc) : doc_(doc) {}

    void AddRelease(const char* name) { doc_.M_AddReleaseTableList(LUMCString(name)); }
    void AddReleases(std::initializer_list<const char*> names) {
        CZovEdizDoc::StringArray array;
        for (const char* name : names)
            array.Add(LUMCString(name));
        doc_.M_AddReleaseTableList(array);
    }
    std::vector<std::string> Release() {
        CZovEdizDoc::StringArray array;
        array.Add(LUMCString("emptied first"));
        doc_.M_GetReleaseTableList(&array);
        std::vector<std::string> out;
        for (const LUMCString& name : array)
            out.emplace_back(static_cast<const char*>(name));
        return out;
    }
    void SetActiveIndex(int index) { doc_.m_ActivePageIndex = index; }
    std::int32_t Time() { return doc_.m_DocTime.GetTime(); }

private:
    CZovEdizDoc& doc_;
};
