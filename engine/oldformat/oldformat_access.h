// OldFormatAccess: the old-format library's way to the fields of the current document and page that
// the conversion carries (the current classes name it their friend). Internal to LUM_OO_9000.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "objects/docpage.h"

class OldFormatAccess {
public:
    struct DocumentFields {
        CZovEdizSession* session = nullptr;
        LUMCString server;
        LUMCString creator;
        LUMCString path;
        int loaded = 0;
        std::int32_t time = 0;
        std::int32_t timeSpan = 0;
        std::uint16_t supported = 0; // the highest version the reader takes
        std::uint16_t stream = 0;    // the version read
        std::uint16_t load = 0;
        std::uint16_t save = 0;
    };
    static DocumentFields Fields(CZovEdizDoc& doc) {
        DocumentFields f;
        f.session = doc.m_pSession;
        f.server = doc.m_ServerName;
        f.creator = doc.m_Creator;
        f.path = doc.m_DocumentPath;
        f.loaded = doc.m_IsLoaded;
        f.time = doc.m_DocTime.GetTime();
        f.timeSpan = doc.m_TimeSpan;
        f.supported = doc.m_SupportedCatalogVersion;
        f.stream = doc.m_StreamCatalogVersion;
        f.load = doc.m_LoadCatalogVersion;
        f.save = doc.m_SaveCatalogVersion;
        return f;
    }
    // Every field but the session, which stays the document's own.
    static void SetFields(CZovEdizDoc& doc, const DocumentFields& f) {
        doc.m_SupportedCatalogVersion = f.supported;
        doc.m_ServerName = f.server;
        doc.m_Creator = f.creator;
        doc.m_DocumentPath = f.path;
        doc.m_IsLoaded = f.loaded;
        doc.m_DocTime = LUMCTime(f.time);
        doc.m_TimeSpan = f.timeSpan;
        doc.m_StreamCatalogVersion = f.stream;
        doc.m_LoadCatalogVersion = f.load;
        doc.m_SaveCatalogVersion = f.save;
    }
    static LUMCArray<void*, void*>& Pages(CZovEdizDoc& doc) { return doc.m_DocPageArray; }

    struct PageFields {
        CZovEdizSession* session = nullptr;
        std::int32_t time = 0;
        std::int32_t timeSpan = 0;
        std::uint16_t load = 0;
        std::uint16_t save = 0;
    };
    static PageFields Fields(CZovEdizDocPageNew& page) {
        return {page.m_pSession, page.m_Time.GetTime(), page.m_TimeSpan, page.m_LoadCatalogVersion,
                page.m_SaveCatalogVersion};
    }
    static void SetFields(CZovEdizDocPageNew& page, const PageFields& f) {
        page.m_pSession = f.session;
        page.m_Time = LUMCTime(f.time);
        page.m_TimeSpan = f.timeSpan;
        page.m_LoadCatalogVersion = f.load;
        page.m_SaveCatalogVersion = f.save;
    }
};
