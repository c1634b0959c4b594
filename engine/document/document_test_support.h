// What the report document's tests share: DocumentProbe, the tests' view of the fields that no public
// accessor shows (the release list, the active index as stored, the document time).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "docframe.h"
#include "document/document.h"
#include "objects/docpage.h"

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
    // The header fields a fixture pins, so that a saved document is the same at every run.
    void SetTime(std::int32_t seconds) { doc_.m_DocTime = LUMCTime(seconds); }
    void SetServerAndCreator(const char* server, const char* creator) {
        doc_.m_ServerName = LUMCString(server);
        doc_.m_Creator = LUMCString(creator);
    }
    // A document of no page.
    void DeleteAllPages() {
        for (void* page : doc_.m_DocPageArray)
            delete static_cast<CZovEdizDocPageNew*>(page);
        doc_.m_DocPageArray.RemoveAll();
    }
    std::uint16_t StreamVersion() { return doc_.m_StreamCatalogVersion; }
    void SetStreamVersion(std::uint16_t version) { doc_.m_StreamCatalogVersion = version; }
    std::string Path() { return doc_.m_DocumentPath.bytes(); }
    void SetPath(const char* path) { doc_.m_DocumentPath = LUMCString(path); }
    int IsLoaded() { return doc_.m_IsLoaded; }
    std::string HeaderText(int index) { return doc_.m_HeaderText[index].bytes(); }
    void SetHeaderText(int index, const char* text) { doc_.m_HeaderText[index] = LUMCString(text); }
    std::int32_t HeaderValue(int index) { return doc_.m_HeaderValue[index]; }
    void SetHeaderValue(int index, std::int32_t value) { doc_.m_HeaderValue[index] = value; }

private:
    CZovEdizDoc& doc_;
};
