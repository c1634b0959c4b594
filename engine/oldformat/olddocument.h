// The older-format document and its pages (internal to LUM_OO_9000).
//
// File: the marker "QDE>", the header version (5 for catalog versions 2 to 10, 11 for 11; 0 to 11
// read), for version 3 one discarded string, the server name, and from version 2 the user name, the
// creation time and the time span; then from version 11 an array of page objects ("DOCPAGE"
// records), below 11 the single layout record of one page.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mfc_archive.h"
#include "mfc_object.h"
#include "oldformat/docold.h"
#include "oldlayout.h"

namespace lum_oldformat {

inline constexpr char kFileMarker[] = "QDE>";
inline constexpr std::uint16_t kHighestReadable = 11;
inline constexpr std::uint16_t kPageArrayVersion = 11; // from here the pages are objects
inline constexpr std::uint16_t kHeaderVersionBelowPages = 5;
inline constexpr std::uint16_t kVersionNotChosen = 0xFFFF;
inline constexpr std::uint16_t kModeTwoDefault = 7;
inline constexpr std::uint16_t kHighestUnwritable = 2; // catalog versions a save refuses
inline constexpr char kPageTag[] = "DOCPAGE";
inline constexpr std::uint16_t kPageVersion = 11;

// Exception codes (empty message, not on server).
inline constexpr int kCodeNoSession = 1;
inline constexpr int kCodeOpen = 10;
inline constexpr int kCodeCatalog = 11;
inline constexpr int kCodeSave = 31;
inline constexpr int kCodeBadPath = 33;
inline constexpr int kCodeAccessDenied = 34;
inline constexpr int kCodeDiskFull = 35;
inline constexpr int kCodeSharing = 36;

// The default header of versions 0 and 1: user "?", 25 October 1995 00:00 local time, span 0.
inline constexpr char kOldUser[] = "?";
std::int64_t OldDefaultTime();

class OldDocument;

} // namespace lum_oldformat

class CZovEdizDocPage : public CObject {
    QV_DECLARE_SERIAL(CZovEdizDocPage)
public:
    CZovEdizDocPage();
    explicit CZovEdizDocPage(lum_oldformat::OldDocument* document);
    ~CZovEdizDocPage() override;

    void SetSession(CZovEdizSession* session, lum_oldformat::OldDocument* document);
    void DeleteContents() { m_layout->DeleteContents(); }
    std::uint16_t GetSaveCatalogVersion() const { return m_saveCatalogVersion; }
    void SetSaveCatalogVersion(std::uint16_t version);
    int GetDataItemNumber(int place);
    void CopyFromCZovEdizDocPage(CZovEdizDocPageNew* page);
    void CopyToCZovEdizDocPage(CZovEdizDocPageNew* page);
    void Serialize(CArchive& ar) override;

    lum_oldformat::OldLayout& Layout() { return *m_layout; }

private:
    CZovEdizSession* m_pSession = nullptr;
    std::int64_t m_time = 0;
    std::int64_t m_timeSpan = 0;
    std::unique_ptr<lum_oldformat::OldLayout> m_layout;
    std::uint16_t m_loadCatalogVersion = 0;
    std::uint16_t m_saveCatalogVersion = 0;
};

namespace lum_oldformat {

// The fields and operations of CZovEdizDocOld (whose interface is opaque).
class OldDocument {
public:
    CZovEdizSession* session = nullptr;
    std::string server;
    std::string user;
    std::int64_t time = 0;
    std::int64_t timeSpan = 0;
    std::vector<std::unique_ptr<CZovEdizDocPage>> pages;
    CZovEdizDoc* current = nullptr;
    std::string path;
    int loaded = 0;
    std::uint16_t highestReadable = lum_oldformat::kHighestReadable;
    std::uint16_t versionRead = 0;
    std::uint16_t loadCatalogVersion = 0;
    std::uint16_t saveCatalogVersion = 0;
    int activePage = 0;

    void DeleteContents();
    void SetSession(CZovEdizSession* s);
    void SetSaveCatalogVersion(std::uint16_t version);
    CZovEdizDocPage* GetActiveDocument();
    int GetDataItemNumber(int place);
    void Serialize(CArchive& ar);
    void Serialize1(CArchive& ar);
    void Serialize2(CArchive& ar);
};

} // namespace lum_oldformat

struct CZovEdizDocOld::Impl : lum_oldformat::OldDocument {};
