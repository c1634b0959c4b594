// CZovEdizDoc: the document stream (docstream.h gives the layout): the header, the connection block,
// the page section with the check of every page against the dictionary, and the catalog version of
// the active page.
//
// Counts from the file (pages, and inside each page its objects) drive reads of one element at a time,
// so a damaged count ends in a failed read rather than in a large allocation. A failed read leaves the
// document without pages; the failure passes on as it came (the loader turns a failure of the stream
// itself into code 10).
#include <string.h> // explicit_bzero

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "docframe.h"
#include "docstream.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"
#include "objects/record_io.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

using lum_document::DocFrame;

namespace {

constexpr short kWriteMode = 1;
constexpr short kEmptyingMode = 0;
constexpr std::uint16_t kVersionNotSet = 0xFFFF;

// Header texts of the document: the first page's three texts, then reserved texts 1 to 5.
constexpr int kCopyCount = 3;
constexpr int kFirstReservedText = 3;
constexpr int kReservedTextsOfCopies = 3;
constexpr int kReservedTextCount = 5;
constexpr int kReservedNumberCount = 5;

[[noreturn]] void Fail(int code) {
    throw CZovEdizException("", false, code);
}

// The first text of a stream, read without the stream's own exceptions: a file of another format may
// hold no NUL at all. Only a marker is of interest, so at most a few bytes are kept; empty when the
// stream ends first or the text is longer than any marker.
std::string FirstText(std::fstream& stream) {
    constexpr std::size_t kLongestMarker = 5;
    const std::ios::iostate mask = stream.exceptions();
    stream.exceptions(std::ios::goodbit);
    std::string text;
    bool ok = false;
    for (int c = stream.get(); c != EOF; c = stream.get())
        if (c == '\0') {
            ok = true;
            break;
        }
    if (ok) {
        ok = false;
        for (int c = stream.get(); c != EOF && text.size() <= kLongestMarker; c = stream.get()) {
            if (c == '\0') {
                ok = true;
                break;
            }
            text.push_back(static_cast<char>(c));
        }
    }
    stream.clear();
    stream.exceptions(mask);
    return ok ? text : std::string();
}

CZovEdizDocPageNew* Page(void* slot) {
    return static_cast<CZovEdizDocPageNew*>(slot);
}

// The value behind `key` in the connection text, up to a line end or the end, at most
// kConnectionValueMax bytes; false when the key is not there.
bool ConnectionValue(const std::string& text, const char* key, std::string* value) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return false;
    const std::size_t from = at + std::string(key).size();
    std::size_t to = text.find_first_of("\n\r", from);
    if (to == std::string::npos)
        to = text.size();
    value->assign(text, from, std::min(to - from, lum_document::kConnectionValueMax));
    return true;
}

// The value in clear: the scrambled bytes go through a buffer that is wiped once copied.
LUMCString Unscrambled(const std::string& scrambled, const std::string& key) {
    std::string buffer(scrambled.size() + 1, '\0');
    lum_document::Unscramble(reinterpret_cast<unsigned char*>(buffer.data()),
                             reinterpret_cast<const unsigned char*>(scrambled.c_str()), key.c_str());
    LUMCString value(static_cast<const char*>(buffer.c_str()));
    lum_document::Wipe(&buffer);
    return value;
}

// The text's own buffer: LUMCString holds its bytes by value, so no other string shares them.
void WipeText(LUMCString* text) {
    if (!text->bytes().empty())
        explicit_bzero(const_cast<char*>(text->bytes().data()), text->bytes().size());
    text->Empty();
}

} // namespace

// ---- Whole document ---------------------------------------------------------------------------------

void CZovEdizDoc::Serialize2(std::fstream* stream, short mode) {
    if (mode == kEmptyingMode) {
        DeleteContents();
        for (void* page : m_DocPageArray)
            delete Page(page);
        m_DocPageArray.RemoveAll();
    }
    Serialize2Base(stream, mode);
    Serialize2Layout(stream, mode);
}

// ---- Header -------------------------------------------------------------------------------------

void CZovEdizDoc::Serialize2Base(std::fstream* stream, short mode) {
    m_SupportedCatalogVersion = lum_document::kStreamVersionCurrent;
    if (mode == kWriteMode) {
        const std::uint16_t version =
            m_SaveCatalogVersion == kVersionNotSet ? lum_document::kStreamVersionCurrent : m_SaveCatalogVersion;
        SetSaveCatalogVersion(version);
        if (version < lum_document::kStreamVersionLowestWrite)
            Fail(lum_document::kCodeStreamTooOld);
        lumo::RecordWriter out(*stream);
        out.Text(LUMCString(lumo::kMarkerStream));
        out.Word(version);
        const bool opened = m_pSession != nullptr && m_pSession->IsOpened();
        out.Text(opened ? LUMCString(m_pSession->GetServerName()) : m_ServerName);
        out.Text(opened ? LUMCString(m_pSession->GetUserNameA()) : m_Creator);
        out.Time(m_DocTime);
        out.Long(m_TimeSpan);
        // The copies follow the first page at every write; a document without pages has none.
        for (int i = 0; i < kCopyCount; ++i)
            m_HeaderText[i].Empty();
        if (m_DocPageArray.GetSize() > 0 && m_DocPageArray.GetAt(0) != nullptr) {
            CQDEPLayoutNew* layout = Page(m_DocPageArray.GetAt(0))->GetLayoutObject();
            m_HeaderText[0] = layout->m_HeadingString;
            m_HeaderText[1] = layout->m_CommentString;
            m_HeaderText[2] = layout->m_AutoCommentString;
        }
        if (version >= lum_document::kStreamVersionCopies)
            for (int i = 0; i < kCopyCount + kReservedTextsOfCopies; ++i)
                out.Text(m_HeaderText[i]);
        if (version >= lum_document::kStreamVersionReserves) {
            for (int i = kFirstReservedText + kReservedTextsOfCopies; i < kFirstReservedText + kReservedTextCount; ++i)
                out.Text(m_HeaderText[i]);
            for (std::int32_t value : m_HeaderValue)
                out.Long(value);
        }
        return;
    }

    const std::string marker = FirstText(*stream);
    if (marker == lumo::kMarkerConnection) {
        if (LoadQdexInfo(stream) == 0)
            Fail(lum_document::kCodeBadStream);
        lumo::RecordReader after(*stream);
        if (after.Text().bytes() != lumo::kMarkerStream)
            Fail(lum_document::kCodeBadStream);
    } else if (marker != lumo::kMarkerStream) {
        Fail(lum_document::kCodeNotThisFormat);
    }
    lumo::RecordReader in(*stream);
    m_StreamCatalogVersion = in.Word();
    if (m_StreamCatalogVersion > m_SupportedCatalogVersion ||
        m_StreamCatalogVersion < lum_document::kStreamVersionLowestRead)
        Fail(lum_document::kCodeBadStream);
    const std::uint16_t version = m_StreamCatalogVersion;
    m_ServerName = in.Text();
    m_Creator = in.Text();
    in.Time(&m_DocTime);
    m_TimeSpan = in.Long();
    for (int i = 0; i < kCopyCount + kReservedTextsOfCopies; ++i)
        m_HeaderText[i] = version >= lum_document::kStreamVersionCopies ? in.Text() : LUMCString();
    for (int i = kFirstReservedText + kReservedTextsOfCopies; i < kFirstReservedText + kReservedTextCount; ++i)
        m_HeaderText[i] = version >= lum_document::kStreamVersionReserves ? in.Text() : LUMCString();
    for (int i = 0; i < kReservedNumberCount; ++i)
        m_HeaderValue[i] = version >= lum_document::kStreamVersionReserves ? in.Long() : 0;
}

// ---- Connection block -----------------------------------------------------------------------------

int CZovEdizDoc::LoadQdexInfo(std::fstream* stream) {
    if (stream == nullptr)
        return 0;
    lumo::RecordReader in(*stream);
    LUMCString read = in.Text();
    std::string text = read.bytes();
    WipeText(&read);
    std::string user, password, server;
    const bool complete = ConnectionValue(text, lum_document::kConnectionUserKey, &user) &&
                          ConnectionValue(text, lum_document::kConnectionPasswordKey, &password) &&
                          ConnectionValue(text, lum_document::kConnectionServerKey, &server);
    lum_document::Wipe(&text);
    if (!complete) {
        lum_document::Wipe(&user);
        lum_document::Wipe(&password);
        lum_document::Wipe(&server);
        return 0;
    }
    std::string key = lum_document::ScrambleKey();
    WipeText(&m_QdexUser);
    WipeText(&m_QdexPassword);
    WipeText(&m_QdexServer);
    m_QdexUser = Unscrambled(user, key);
    m_QdexPassword = Unscrambled(password, key);
    m_QdexServer = Unscrambled(server, key);
    lum_document::Wipe(&user);
    lum_document::Wipe(&password);
    lum_document::Wipe(&server);
    lum_document::Wipe(&key);
    m_IsQdexInfo = 1;
    return 1;
}

// Outside programs and the tests' encoder make connection blocks with mode 0; the pad comes from the C
// library's generator seeded with the time, as the block's readers expect nothing of it.
void CZovEdizDoc::CVCrypt(unsigned char* out, unsigned char* in, long mode) {
    std::string key = lum_document::ScrambleKey();
    if (mode == 0) {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        lum_document::Scramble(out, in, key.c_str(), [] { return static_cast<unsigned>(std::rand()); });
    } else {
        lum_document::Unscramble(out, in, key.c_str());
    }
    lum_document::Wipe(&key);
}

void CZovEdizDoc::GetQdexInfo(LUMCString* user, LUMCString* password, LUMCString* server) {
    *user = m_QdexUser;
    *password = m_QdexPassword;
    *server = m_QdexServer;
}

int CZovEdizDoc::LoadQdexFile(const char*) {
    return 1;
}

// ---- Pages --------------------------------------------------------------------------------------

void CZovEdizDoc::Serialize2Layout(std::fstream* stream, short mode) {
    if (mode == kWriteMode) {
        lumo::RecordWriter out(*stream);
        out.Int(m_DocPageArray.GetSize());
        for (void* page : m_DocPageArray) {
            out.Text(Page(page)->GetClassNameA());
            Page(page)->Serialize2(stream, kWriteMode);
        }
        return;
    }

    const auto deletePages = [this] {
        for (void* page : m_DocPageArray)
            delete Page(page);
        m_DocPageArray.RemoveAll();
    };
    lumo::RecordReader in(*stream);
    try {
        const std::int32_t count = in.Int();
        if (count < 0)
            Fail(lum_document::kCodeBadStream);
        for (std::int32_t i = 0; i < count; ++i) {
            if (in.Text().bytes().find(lum_document::kPageChainElement) == std::string::npos)
                Fail(lum_document::kCodeBadStream);
            auto page = std::make_unique<CZovEdizDocPageNew>(this);
            page->SetSession(m_pSession, this);
            page->Serialize2(stream, mode);
            m_DocPageArray.Add(page.release());
        }
    } catch (...) { // a record failure, or the stream's own: no page stays
        deletePages();
        throw;
    }

    if (m_pSession != nullptr) {
        DocFrame frame(this, m_pSession, lum_document::kDocLayoutBlockInformation, "Serialize2Layout");
        // A step that answers 0 fails with the server's message, on the server when there is one.
        const auto check = [this](int result) {
            if (result != 0)
                return;
            const LUMCString message(m_pSession->GetServerMessage());
            throw CZovEdizException(message, !message.IsEmpty(), lum_document::kCodePageCheck);
        };
        try {
            for (int i = 0; i < m_DocPageArray.GetSize(); ++i) {
                CZovEdizDocPageNew* page = Page(m_DocPageArray.GetAt(i));
                page->SetSession(m_pSession, this);
                frame.Info("Initialize start(page:%d)", i);
                const int initialized = page->Initialize();
                frame.Info("Initialize start(end:%d)", i);
                check(initialized);
                frame.Info("CheckExistAll start(page:%d)", i);
                const int checked = page->CheckExistAll();
                frame.Info("CheckExistAll end(page:%d)", i);
                check(checked);
            }
        } catch (const CZovEdizException& caught) {
            deletePages();
            LUMCString message;
            caught.GetErrorMessage(&message);
            throw CZovEdizException(message, !message.IsEmpty(), caught.GetReturnCode());
        }
    }

    for (void* slot : m_DocPageArray) {
        CQDEPDataListNew* data = Page(slot)->GetLayoutObject()->GetDataList();
        for (void* entry : *data->GetDataArray()) {
            auto* item = static_cast<CQDELDataDetailObjectNew*>(entry);
            if (item != nullptr && item->IsExpObject() != 0)
                item->ExpIdArrayToObArray(data);
        }
    }
}

// ---- Catalog version ------------------------------------------------------------------------------

unsigned short CZovEdizDoc::GetCatalogVersion() {
    DocFrame frame(this, m_pSession, lum_document::kDocGetCatalogVersion, "GetCatalogVersion");
    frame.Enter("%s", "");
    frame.CheckSession();
    CZovEdizDocPageNew* page = GetActiveDocument();
    const unsigned short version = page == nullptr ? kVersionNotSet : page->GetLayoutObject()->GetLoadCatalogVersion();
    frame.Exit("version=%d", version);
    return version;
}
