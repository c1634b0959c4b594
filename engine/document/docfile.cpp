// CZovEdizDoc: loading and saving document files.
//
// A load holds an advisory read lock (an open-file-description lock) on the file until the stream is
// closed: writers that lock are kept out, as on the system this comes from; a writer that does not
// lock is not, since mandatory sharing does not exist here. File names are bytes, so no locale is
// switched around opening the stream.
//
// A save writes a unique temporary file ("QDE" prefix in TMPDIR, else /tmp) and puts it in place with
// RenameFile, keeping the previous file as ".bak" until then; the previous file is restored on failure.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "docframe.h"
#include "docstream.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "fileops.h"
#include "mfc_string.h"
#include "objects/datadetailobject.h"
#include "objects/dataitem.h"
#include "objects/docpage.h"
#include "oldformat/docold.h"
#include "session/exception.h"
#include "session/session.h"

namespace {

namespace fileops = lum_document::fileops;

// Codes carried by the exceptions raised below. kCodeItem also arrives from the stream readers:
// LoadDocument passes it on with its own code, while their other failures end as kCodeOpen.
constexpr int kCodeInvalidCall = 1;
constexpr int kCodeSession = 9;
constexpr int kCodeOpen = 10;
constexpr int kCodeCatalog = 11;
constexpr int kCodeItem = 26;
constexpr int kCodeSave = 31;
constexpr int kCodeBadPath = 33;
constexpr int kCodeAccessDenied = 34;
constexpr int kCodeDiskFull = 35;
constexpr int kCodeOlderVersion = 103;
// Save versions 2 to 11, both ends included, go to CZovEdizDocOld; 12 already takes the newer
// writer. A save mode of 2 means the current version, so in plain use modes 3 to 11 get there.
constexpr int kOldFormatLast = 11;
constexpr int kOldFormatFirst = 2;
// A save below kStreamVersionReserves turns these two types down. The wide value is the narrow one
// with bit 16 set (0x10000 + 8), and since the whole long is compared both have to be listed.
constexpr long kDBTypeRefused = 8;
constexpr long kDBTypeRefusedWide = 0x10008;
// Selectors for ItemsOf, which takes a value other than kLocationData as the condition list.
constexpr int kLocationConditions = 3;
constexpr int kLocationData = 4;
// A checked load's reason when the document cannot be read and nothing said why.
constexpr char kUnreadableMessage[] = "LUM45090I";

// Returns the exception and leaves the throw to the caller, so that lambdas can hand it on and the
// end of a path stays visible where it happens. The false marks the error as not coming from the
// server.
CZovEdizException Raise(const std::string& message, int code) {
    return CZovEdizException(message.c_str(), false, code);
}

// Again with its code and message, on server exactly when the message is not empty.
CZovEdizException Again(const CZovEdizException& caught) {
    std::string message;
    caught.GetErrorMessage(&message);
    return CZovEdizException(message.c_str(), !message.empty(), caught.GetReturnCode());
}

// Causes that share a text share a case, and a cause without a case gets LUM45101I. Only a checked
// load asks for the id; an unchecked one reports the bare code.
const char* OpenMessageId(fileops::Cause cause) {
    switch (cause) {
    case fileops::Cause::kNotFound:
        return "LUM45098I";
    case fileops::Cause::kAccess:
    case fileops::Cause::kSharing:
        return "LUM45099I";
    case fileops::Cause::kDiskFull:
    case fileops::Cause::kTooManyFiles:
        return "LUM45100I";
    default:
        return "LUM45101I";
    }
}

// The file opened for reading with locking writers kept out; -1 and `error` when it cannot be.
int OpenLocked(const std::string& path, int* error) {
    // The lock belongs to the open file description, so a descriptor inherited by a program
    // started with exec would keep it alive after this process closed its own; O_CLOEXEC prevents
    // that.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat info {};
    // The zeroed start and length, counted from SEEK_SET, cover the whole file however long it
    // grows, and l_pid has to be 0 for this kind of lock. A classic process-owned lock would not
    // do: LoadDocument opens the same file a second time, and closing that stream would drop it.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    // A directory opens without error for reading, so it is turned down here. If fstat itself
    // fails, info is still zeroed, S_ISDIR is false and errno is the reason. F_OFD_SETLK does not
    // wait: a writer's lock makes it fail at once, which is reported as EBUSY.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode))
        *error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    else if (::fcntl(fd, F_OFD_SETLK, &lock) != 0)
        *error = EBUSY;
    else
        return fd;
    ::close(fd);
    return -1;
}

std::string TemporaryFolder() {
    // Read anew for each save, so a changed TMPDIR counts from the next one on. An unset and an
    // empty variable both give /tmp.
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// The data items of a page's data axis or condition list, in list order. The lists are read directly:
// the page's lookups want a bound session, and the refusals hold for a save without one too.
std::vector<CDataItem*> ItemsOf(void* page, int location) {
    CQDEPLayoutNew* layout = static_cast<CZovEdizDocPageNew*>(page)->GetLayoutObject();
    // Both branches collect only CQDELDataDetailObjectNew objects; CheckDesupportItem relies on
    // this when it casts the items back.
    std::vector<CDataItem*> out;
    if (location == kLocationData) {
        CQDEPDataListNew* data = layout->GetDataList();
        for (int i = 0; i < data->GetCount(); ++i) {
            CQDELDataDetailObjectNew* item = nullptr;
            data->GetObjectA(i, &item);
            // Empty places are skipped, so the result can be shorter than GetCount.
            if (item != nullptr)
                out.push_back(item);
        }
        return out;
    }
    CQDEPCondListNew* conditions = layout->GetCondList();
    for (int i = 0; i < conditions->GetCount(); ++i) {
        // The array hands out untyped pointers, so the class is asked by name before the downcast;
        // entries of another class are left out.
        auto* entry = static_cast<CZovedizObject*>(conditions->GetDetailArray()->GetAt(i));
        if (entry != nullptr && entry->IsKindOf("CQDELDataDetailObjectNew"))
            out.push_back(static_cast<CQDELDataDetailObjectNew*>(entry));
    }
    return out;
}

// Follows symbolic links, and a failing stat counts as absent: a dangling link or a folder that
// may not be searched gives false.
bool Exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

// The load the other overloads end in. With check set it needs a logged-on session and gives
// catalogue texts; without it errors found here carry only a code. Part 1 reads base and layout, 2
// the base, 3 the layout. itemCheck matters only in a checked load, where 1 turns a missing item
// into code 26. A failure to open leaves the present pages alone; a failure while reading leaves
// none.
void CZovEdizDoc::LoadDocument(const LUMCString& path, int check, int part, int itemCheck) {
    using lum_document::DocFrame;
    DocFrame frame(this, m_pSession, lum_document::kDocLoadDocument, "LoadDocument");
    const std::string file = path.bytes();
    if (check) {
        frame.Enter("(%s,%d,%d,%d)", file.c_str(), check, part, itemCheck);
        frame.CheckSession();
        frame.ClearServerMessage();
        if (!m_pSession->IsLoggedon())
            throw Raise("", kCodeSession);
        m_pSession->AddDocument(this);
    } else {
        frame.StartWithoutSession();
    }

    int error = 0;
    // This descriptor only carries the lock; the data is read through the separate stream opened
    // below.
    const int fd = OpenLocked(file, &error);
    if (fd < 0) {
        const std::string message = check ? fileops::CatalogueText(m_pSession, OpenMessageId(fileops::CauseOf(error)),
                                                                   std::to_string(error), file)
                                          : std::string();
        throw Raise(message, kCodeOpen);
    }
    // Closes on every way out, the throws below included. It lives until the function returns, so
    // the old-format reader, which gets the file by name, also runs under the lock.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); } // drops the lock
    } closer{fd};

    std::fstream stream;
    // A stream tells only that opening failed, so the cause is taken from errno; clearing it first
    // keeps an older error from being reported.
    errno = 0;
    stream.open(file, std::ios::in | std::ios::binary);
    if (!stream.is_open()) {
        const int cause = errno;
        const std::string message = check ? fileops::CatalogueText(m_pSession, OpenMessageId(fileops::CauseOf(cause)),
                                                                   std::to_string(cause), file)
                                          : std::string();
        throw Raise(message, kCodeOpen);
    }
    // Set only after the open, so that a failed open takes the branch above instead of throwing.
    // From here on a file that ends too early raises an exception rather than giving short data.
    stream.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);

    // Runs before reading and again on each failed read, so no half-read page survives. The array
    // holds bare pointers: the pages are deleted first, and RemoveAll then drops the pointers to
    // them.
    const auto empty = [this] {
        DeleteContents();
        for (void* page : m_DocPageArray)
            delete static_cast<CZovEdizDocPageNew*>(page);
        m_DocPageArray.RemoveAll();
    };
    empty();
    // A document that cannot be read keeps the reason the stream gave (a page check the server
    // refused carries the server's message), else the one the server left; with neither, a checked
    // load says that the document could not be read rather than fail without a word.
    const auto unreadable = [&](std::string message, bool onServer) {
        if (message.empty() && check) {
            message = m_pSession->GetServerMessage();
            onServer = !message.empty();
        }
        if (message.empty() && check)
            message = fileops::CatalogueText(m_pSession, kUnreadableMessage, "", "");
        return CZovEdizException(message.c_str(), onServer, kCodeOpen);
    };
    bool oldFormat = false;
    try {
        // Both readers use the same stream, the second going on where the first stopped. Part 3
        // alone starts the layout reader at the first byte, so a whole document, which begins with
        // its header, ends in code 10 that way.
        if (part == 1 || part == 2)
            Serialize2Base(&stream, 0);
        if (part == 1 || part == 3)
            Serialize2Layout(&stream, 0);
    } catch (const CZovEdizException& caught) {
        empty();
        // Not a failure yet: the file belongs to the old reader, which opens it by name. Only the
        // flag is set here, so that the stream is closed before that reader starts.
        if (caught.GetReturnCode() == lum_document::kCodeNotThisFormat)
            oldFormat = true;
        else if (caught.GetReturnCode() == kCodeItem)
            throw Again(caught);
        else {
            std::string message;
            caught.GetErrorMessage(&message);
            throw unreadable(message, caught.IsOnServer() && !message.empty());
        }
    } catch (const std::exception&) {
        // Failures thrown by the stream itself land here. Their library text is not passed on; a
        // checked load looks for a server message or the catalogue text instead.
        empty();
        throw unreadable("", false);
    }
    stream.close();

    if (oldFormat) {
        // An unchecked load may run on a document that has a session. It is detached while the old
        // reader works, and each way out of the block below has to put it back.
        CZovEdizSession* session = m_pSession;
        if (!check)
            SetSession(nullptr);
        try {
            CZovEdizDocOld old;
            // The old-format object works on its own copy: this document goes in, the file is
            // read, the result comes back. Its contents may be deleted only after the copy back.
            old.CopyFromCZovEdizDoc(this);
            old.LoadDocument(CString(file.c_str()));
            old.CopyToCZovEdizDoc(this);
            old.DeleteContents();
        } catch (const CZovEdizException& caught) {
            empty();
            if (!check)
                SetSession(session);
            throw Again(caught);
        } catch (...) {
            empty();
            if (!check)
                SetSession(session);
            throw Raise("", kCodeOpen);
        }
        if (!check)
            SetSession(session);
        // Converted pages are initialized and checked here because the IsExistAll test further
        // down asks for the result.
        if (check)
            for (void* page : m_DocPageArray) {
                auto* p = static_cast<CZovEdizDocPageNew*>(page);
                p->GetLayoutObject()->Initialize();
                p->CheckExistAll();
            }
    }

    // Placed after both readers, so that one test on the version serves either format.
    if (m_StreamCatalogVersion < lum_document::kStreamVersionTotalLabel)
        lum_document::CorrectTotalLabels(*this, m_StreamCatalogVersion);

    if (check) {
        // The throw waits until the condition paths are completed. With code 26 the pages
        // therefore stay in the document, but m_DocumentPath and m_IsLoaded are not updated.
        bool missing = false;
        for (void* page : m_DocPageArray)
            if (!static_cast<CZovEdizDocPageNew*>(page)->GetLayoutObject()->IsExistAll() && itemCheck == 1)
                missing = true;
        // Done for checked loads only; an unchecked one keeps the paths as stored, for example
        // "cond.csv" for a file beside the document.
        SetDataItemConditionFullPath(path);
        if (missing)
            throw Raise("", kCodeItem);
    }
    // Set last, so a throw above leaves the earlier path and loaded flag in force.
    m_DocumentPath = path;
    m_IsLoaded = 1;
    frame.Exit("%s", "");
}

void CZovEdizDoc::LoadDocument(const CString& path, int itemCheck) {
    LoadDocument(LUMCString(static_cast<const char*>(path)), 1, 1, itemCheck);
}

// The type of the third argument picks the overload: an int comes here, a bool goes to the one
// taking (path, itemCheck, check), where the second argument has another meaning. So (p, 0, 1) is
// an unchecked load of both parts.
void CZovEdizDoc::LoadDocument(const char* path, int check, int part) {
    LoadDocument(LUMCString(path), check, part, 1);
}

// Runs a checked load, so a logged-on session is needed and a missing item still gives code 26.
// The check mode is set only after that load has succeeded.
void CZovEdizDoc::LoadDocumentNoCheck(const LUMCString& path) {
    LoadDocument(path, 1, 1, 1);
    for (void* page : m_DocPageArray)
        static_cast<CZovEdizDocPageNew*>(page)->GetLayoutObject()->SetCheckMode(1);
}

void CZovEdizDoc::LoadDocumentNoCheck(const CString& path) {
    LoadDocumentNoCheck(LUMCString(static_cast<const char*>(path)));
}

// Modes 1 and 2 both write the current version; another mode is itself the version to write. The
// refusals that depend on the document's content come first, before a file is touched. The new
// content is then written completely to the temporary file, and only after that is the existing
// document moved.
void CZovEdizDoc::SaveDocument(const LUMCString& path, int mode, int check) {
    using lum_document::DocFrame;
    DocFrame frame(this, m_pSession, lum_document::kDocSaveDocument, "SaveDocument");
    const std::string file = path.bytes();
    frame.StartWithoutSession();
    if (m_pSession != nullptr)
        frame.Start("(%s,%d,%d)", file.c_str(), mode, check);

    const auto text = [this](const char* id) { return fileops::CatalogueText(m_pSession, id, "", ""); };
    if (mode != 1 && mode != 2) {
        if (DoCalculate() && mode < lum_document::kStreamVersionTotalLabel)
            throw Raise(text("LUM45117I"), kCodeOlderVersion);
        if (mode < lum_document::kStreamVersionReserves) {
            for (void* page : m_DocPageArray)
                for (CDataItem* item : ItemsOf(page, kLocationConditions)) {
                    int fromFile = 0;
                    item->GetUseReadCondFile(fromFile);
                    if (fromFile == 1)
                        throw Raise(text("LUM45115I"), kCodeOlderVersion);
                }
            // A second pass over the pages, so that a condition read from a file is reported
            // before a refused type, on whichever page each of them stands.
            for (void* page : m_DocPageArray)
                for (int location : {kLocationData, kLocationConditions})
                    for (CDataItem* item : ItemsOf(page, location)) {
                        const long type = item->GetDBType();
                        if (type == kDBTypeRefused || type == kDBTypeRefusedWide)
                            throw Raise(text("LUM46005I"), kCodeOlderVersion);
                    }
        }
    }
    if (check) {
        if (m_pSession == nullptr)
            throw Raise("", kCodeInvalidCall);
        m_pSession->ClearServerMessage();
        if (!m_pSession->IsLoggedon())
            throw Raise("", kCodeSession);
    }
    for (void* page : m_DocPageArray) {
        auto* p = static_cast<CZovEdizDocPageNew*>(page);
        // An unchecked save may have no session and counts the list directly. One page without
        // data items refuses the whole document with code 11; a document without pages passes this
        // loop.
        const int count = check ? p->GetDataItemNumber(kLocationData) : p->GetLayoutObject()->GetDataList()->GetCount();
        if (count < 1)
            throw Raise("", kCodeCatalog);
    }
    // Only the low 16 bits become the version: 23 stays 23, and 65535 stays 0xFFFF, which is let
    // through below.
    const unsigned short version =
        mode == 1 || mode == 2 ? lum_document::kStreamVersionCurrent : static_cast<unsigned short>(mode & 0xFFFF);
    // Serialize2 gets only the stream and a direction, so the version has to be set on the
    // document beforehand.
    SetSaveCatalogVersion(version);

    // The old writer is given the target name itself; the temporary file, the backup and the
    // renames below are not used on this way.
    if (version >= kOldFormatFirst && version <= kOldFormatLast) {
        try {
            CZovEdizDocOld old;
            old.CopyFromCZovEdizDoc(this);
            old.SaveDocument(CString(file.c_str()), 1);
        } catch (const CZovEdizException& caught) {
            throw Again(caught);
        } catch (...) {
            throw Raise("", kCodeOpen);
        }
        frame.Exit("%s", "");
        return;
    }
    // A version no reader accepts must not replace a readable document (0xFFFF is written as the
    // current one).
    if (version > lum_document::kStreamVersionCurrent && version != 0xFFFF)
        throw Raise("", kCodeSave);

    // mkstemp replaces the six X in place and creates the file, so the string must be writable and
    // afterwards holds the real name, such as /tmp/QDEa1B2c3.
    std::string temporary = TemporaryFolder() + "/QDEXXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw Raise("", kCodeSave);
    ::close(fd);
    bool temporaryInPlace = false;
    // Holds references, not copies: setting temporaryInPlace later disarms it. Until then every
    // return or throw deletes the temporary file.
    struct Remover {
        const std::string& name;
        const bool& done;
        ~Remover() {
            if (!done)
                ::unlink(name.c_str());
        }
    } remover{temporary, temporaryInPlace};

    std::fstream stream;
    errno = 0;
    stream.open(temporary, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!stream.is_open()) {
        const int cause = errno;
        // The text names the document that was asked for, not the temporary file that could not be
        // opened.
        const auto fail = [&](int code, const char* id) {
            return Raise(fileops::CatalogueText(m_pSession, id, std::to_string(cause), file), code);
        };
        // An errno still at 0, when the library gave no cause, falls to the default and code 31.
        switch (cause) {
        case ENOTDIR:
        case EISDIR:
        case ENAMETOOLONG:
            throw fail(kCodeBadPath, "LUM45102I");
        case EAGAIN:
        case EACCES:
        case EFAULT:
        case EROFS:
            throw fail(kCodeAccessDenied, "LUM45099I");
        case ENOMEM:
        case ENFILE:
        case EMFILE:
        case ENOSPC:
            throw fail(kCodeDiskFull, "LUM45103I");
        default:
            throw fail(kCodeSave, "LUM45104I");
        }
    }
    stream.exceptions(std::ios::badbit | std::ios::failbit | std::ios::eofbit);
    // The items hold relative paths only while the stream is written. The failing and the normal
    // way both restore the full ones, since the document stays in use after the save.
    SetDataItemConditionRelativePath(path);
    try {
        // The close belongs inside the try: buffered data is written only then, so a full disk may
        // show up here first.
        Serialize2(&stream, 1);
        stream.close();
    } catch (...) {
        // The stream still throws on errors, so a second failure in close is swallowed; otherwise
        // it would leave before the paths are restored and the code is set.
        try {
            stream.close();
        } catch (...) {
        }
        SetDataItemConditionFullPath(path);
        throw Raise("", kCodeSave);
    }
    SetDataItemConditionFullPath(path);

    const std::string backup = file + ".bak";
    bool backedUp = false;
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) {
        // The mode bits, not access(): a read-only document stays untouched also for root.
        if ((info.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR))
            throw Raise("", kCodeSave);
        // Outside the try below, so a failure here reaches the caller as RenameFile raised it, and
        // Remover deletes the temporary file. After it no file stands under the document's name
        // until the next rename, and backedUp records that there is something to put back.
        RenameFile(file.c_str(), backup.c_str());
        backedUp = true;
    }
    try {
        RenameFile(temporary.c_str(), file.c_str());
        temporaryInPlace = true;
    } catch (const CZovEdizException&) {
        // Errors of the clean-up are swallowed so that the restore below still runs and the caller
        // gets code 31 either way.
        if (Exists(temporary)) {
            try {
                DeleteFileA(temporary.c_str());
            } catch (const CZovEdizException&) {
            }
        }
        if (backedUp) {
            try {
                RenameFile(backup.c_str(), file.c_str());
            } catch (const CZovEdizException&) {
            }
        }
        throw Raise("", kCodeSave);
    }
    // The new document is already in place, so a backup that cannot be deleted does not make the
    // save fail; the ".bak" file then stays.
    if (backedUp) {
        try {
            DeleteFileA(backup.c_str());
        } catch (const CZovEdizException&) {
        }
    }
    frame.Exit("%s", "");
}

void CZovEdizDoc::SaveDocument(const CString& path, int mode) {
    SaveDocument(LUMCString(static_cast<const char*>(path)), mode, 1);
}

void CZovEdizDoc::SaveDocument(const char* path, int mode) {
    SaveDocument(LUMCString(path), mode, 1);
}

// Writes to the path kept by the last completed load; SaveDocument does not change m_DocumentPath,
// so saving a copy elsewhere leaves this target as it was. Callers get only the code, without
// message or server flag.
void CZovEdizDoc::SaveDocument(int mode) {
    try {
        SaveDocument(m_DocumentPath, mode, 1);
    } catch (const CZovEdizException& caught) {
        throw CZovEdizException("", false, caught.GetReturnCode());
    }
}

void CZovEdizDoc::LoadDocument(const char* path, int itemCheck, bool check) {
    constexpr int kCatalogueTextKind = 5;
    if (m_pSession != nullptr)
        m_KestKind = m_pSession->GetKestKind();
    const int kind = m_pSession != nullptr ? m_pSession->GetKestKind() : 0;
    if (check) {
        try {
            LoadDocument(LUMCString(path), 1, 1, itemCheck);
        } catch (const CZovEdizException& caught) {
            // Other kinds get the caught exception itself. For this kind only the text is
            // exchanged; the code and the server flag are kept.
            if (kind != kCatalogueTextKind)
                throw;
            const std::string text = fileops::CatalogueText(m_pSession, "LUM45090I", "", "");
            throw CZovEdizException(text.c_str(), caught.IsOnServer(), caught.GetReturnCode());
        }
        return;
    }
    CZovEdizSession* session = m_pSession;
    // The session is detached for the unchecked load and put back on both ways out. The old-format
    // branch inside saves and restores a null session in this case, so the restore here is the one
    // that counts.
    SetSession(nullptr);
    try {
        LoadDocument(LUMCString(path), 0, 1, 2);
    } catch (const CZovEdizException&) {
        SetSession(session);
        throw;
    }
    SetSession(session);
}

int CZovEdizDoc::ConvertQDEForVersion(const char* target, const char* save, int version) {
    // A substring search for two spellings, not a test of the ending: "a.QDE.bak" passes, "a.Qde"
    // does not.
    const auto named = [](const char* name) {
        return name != nullptr && (std::strstr(name, ".QDE") != nullptr || std::strstr(name, ".qde") != nullptr);
    };
    const bool versionAccepted = (version >= 7 && version <= lum_document::kStreamVersionCurrent) || version == 0xFFFF;
    // The null and empty tests stand before the uses of target, and named takes a null save. A
    // refusal returns 0 before this document is changed or a file is written.
    if (target == nullptr || *target == '\0' || !named(target) || !Exists(target) || !named(save) || !versionAccepted)
        return 0;
    // Replaces the pages of this document with those of target. Load and save run unchecked, so no
    // session is needed, and their exceptions go to the caller: 0 stands for refused arguments
    // only.
    LoadDocument(LUMCString(target), 0, 1, 1);
    // The three-argument overload is called directly because the shorter ones always check. The
    // version goes in as the mode, so 7 to 11 end at the old writer.
    SaveDocument(LUMCString(save), version, 0);
    return 1;
}

bool CZovEdizDoc::CheckDesupportItem() {
    using lum_document::DocFrame;
    DocFrame frame(this, m_pSession, lum_document::kDocCheckDesupportItem, "CheckDesupportItem");
    frame.Enter("%s", "");
    frame.CheckSession();
    // There is no early exit: each item whose method is refused must lose its exist flag, not just
    // the first. Items that pass keep the flag they had.
    bool supported = true;
    for (void* page : m_DocPageArray)
        for (int location : {kLocationData, kLocationConditions})
            for (CDataItem* item : ItemsOf(page, location)) {
                auto* detail = static_cast<CQDELDataDetailObjectNew*>(item);
                if (!detail->CheckAggMethod()) {
                    supported = false;
                    detail->SetExistFlag(0);
                }
            }
    frame.Exit("%d", supported ? 1 : 0);
    return supported;
}
