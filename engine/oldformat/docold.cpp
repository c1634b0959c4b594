// CZovEdizDocOld: a report document of the older archive format, read and written for the current
// document (its only user) and converted to and from it.
//
// A load holds an advisory read lock on the file while it reads (writers that lock are kept out;
// mandatory sharing does not exist here). A save writes a temporary file beside the target, created
// exclusively, and renames it over the target only when the archive is complete, so that a failure
// leaves the previous document as it was; the codes stay those of a failed create or write.
#include "oldformat/docold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <random>
#include <stdexcept>

#include "document/document.h"
#include "document/layout.h"
#include "objects/docpage.h"
#include "olddocument.h"
#include "oldformat_access.h"
#include "session/exception.h"
#include "session/session.h"

namespace lum_oldformat {

std::int64_t OldDefaultTime() {
    std::tm local{};
    local.tm_year = 1995 - 1900;
    local.tm_mon = 9;
    local.tm_mday = 25;
    local.tm_isdst = -1; // daylight saving as the system decides
    return static_cast<std::int64_t>(std::mktime(&local));
}

} // namespace lum_oldformat

namespace {

using namespace lum_oldformat;

CZovEdizException Raise(int code) {
    return CZovEdizException("", false, code);
}

// The code of a failed create or write by its cause.
int CodeOfError(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
        return kCodeBadPath;
    case EACCES:
    case EPERM:
    case EROFS:
        return kCodeAccessDenied;
    case ENOSPC:
    case EDQUOT:
        return kCodeDiskFull;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return kCodeSharing;
    default:
        return kCodeSave;
    }
}

std::int64_t SignExtended(std::int32_t value) {
    return value;
}
std::int32_t Low32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFF));
}

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Whether another holder has a lock on the file at `path` (writers that lock share with nobody).
bool LockedByOther(const std::string& path) {
    Fd probe{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (probe.fd < 0)
        return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(probe.fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file beside `path`, created exclusively (the umask applies, as to the file it replaces).
int CreateTemporary(const std::string& path, std::string* name, int* error) {
    std::random_device random;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 8; ++i)
            suffix += kLetters[random() % (sizeof kLetters - 1)];
        *name = FolderOf(path) + "/.QDE" + suffix + ".tmp";
        const int fd = ::open(name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            *error = errno;
            return -1;
        }
    }
    *error = EEXIST;
    return -1;
}

} // namespace

// ---- The document ------------------------------------------------------------------------------

void lum_oldformat::OldDocument::DeleteContents() {
    for (auto& page : pages)
        page->DeleteContents();
    activePage = 0;
}

void lum_oldformat::OldDocument::SetSession(CZovEdizSession* s) {
    session = s;
    for (auto& page : pages)
        page->SetSession(s, this);
}

void lum_oldformat::OldDocument::SetSaveCatalogVersion(std::uint16_t version) {
    saveCatalogVersion = version;
    for (auto& page : pages)
        page->SetSaveCatalogVersion(version);
}

CZovEdizDocPage* lum_oldformat::OldDocument::GetActiveDocument() {
    if (activePage < 0 || activePage >= static_cast<int>(pages.size()))
        return nullptr;
    return pages[static_cast<std::size_t>(activePage)].get();
}

int lum_oldformat::OldDocument::GetDataItemNumber(int place) {
    CZovEdizDocPage* page = GetActiveDocument();
    if (page == nullptr)
        return 0;
    try {
        return page->GetDataItemNumber(place);
    } catch (const CZovEdizException& caught) {
        std::string message;
        caught.GetErrorMessage(&message);
        throw CZovEdizException(message.c_str(), !message.empty(), caught.GetReturnCode());
    }
}

void lum_oldformat::OldDocument::Serialize(CArchive& ar) {
    Serialize1(ar);
    Serialize2(ar);
    SetSession(session);
}

void lum_oldformat::OldDocument::Serialize1(CArchive& ar) {
    highestReadable = kHighestReadable;
    if (ar.IsStoring()) {
        SetSaveCatalogVersion(saveCatalogVersion == kVersionNotChosen ? kPageArrayVersion : saveCatalogVersion);
        ar.WriteString(std::string(kFileMarker));
        ar.WriteWord(saveCatalogVersion >= kPageArrayVersion ? saveCatalogVersion : kHeaderVersionBelowPages);
        ar.WriteString(session != nullptr ? std::string(session->GetServerName()) : server);
        ar.WriteString(session != nullptr ? std::string(session->GetUserNameA()) : user);
        ar.WriteTime(time);
        ar.WriteTime(timeSpan);
        return;
    }
    if (ar.ReadString() != kFileMarker)
        CArchive::Fail();
    versionRead = ar.ReadWord();
    if (versionRead > highestReadable)
        CArchive::Fail();
    constexpr std::uint16_t kVersionWithExtraString = 3;
    constexpr std::uint16_t kVersionWithUser = 2;
    if (versionRead == kVersionWithExtraString)
        (void)ar.ReadString();
    server = ar.ReadString();
    if (versionRead >= kVersionWithUser) {
        user = ar.ReadString();
        time = ar.ReadTime();
        timeSpan = ar.ReadTime();
    } else {
        user = kOldUser;
        time = OldDefaultTime();
        timeSpan = 0;
    }
}

void lum_oldformat::OldDocument::Serialize2(CArchive& ar) {
    if (ar.IsStoring()) {
        if (saveCatalogVersion >= kPageArrayVersion) {
            ar.WriteCount(static_cast<std::uint32_t>(pages.size()));
            for (auto& page : pages)
                ar.WriteObject(page.get());
        } else if (!pages.empty()) {
            pages.front()->Layout().Serialize(ar);
        }
        return;
    }
    DeleteContents();
    pages.clear();
    if (versionRead > highestReadable)
        CArchive::Fail();
    if (versionRead >= kPageArrayVersion) {
        try {
            // A page is owned by the array: a null entry or one page named twice is no document.
            for (std::uint32_t n = ar.ReadCount(); n > 0; --n) {
                CObject* page = ar.ReadObject(QV_RUNTIME_CLASS(CZovEdizDocPage));
                if (!ar.Claim(page))
                    CArchive::Fail();
                pages.emplace_back(static_cast<CZovEdizDocPage*>(page));
            }
            for (auto& page : pages)
                page->SetSession(session, this);
        } catch (...) {
            pages.clear();
            throw;
        }
        return;
    }
    pages.push_back(std::make_unique<CZovEdizDocPage>(this));
    CZovEdizDocPage& page = *pages.back();
    page.Layout().SetDocument(current);
    try {
        page.Layout().Serialize(ar);
    } catch (...) {
        page.Layout().DeleteContents();
        throw;
    }
}

// ---- The interface -----------------------------------------------------------------------------

CZovEdizDocOld::CZovEdizDocOld() : m_impl(std::make_unique<Impl>()) {}
CZovEdizDocOld::~CZovEdizDocOld() = default;

void CZovEdizDocOld::DeleteContents() {
    m_impl->DeleteContents();
}

void CZovEdizDocOld::LoadDocument(const CString& path) {
    const std::string file = path.bytes();
    Fd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    if (in.fd < 0 || ::fstat(in.fd, &info) != 0 || S_ISDIR(info.st_mode) || ::fcntl(in.fd, F_OFD_SETLK, &lock) != 0)
        throw Raise(kCodeOpen);
    m_impl->DeleteContents();
    try {
        if (info.st_size != 0) {
            CFile source(in.fd);
            CArchive ar(&source, CArchive::load);
            try {
                m_impl->Serialize(ar);
            } catch (...) {
                // The owners have deleted what they claimed; the rest is nobody's.
                ar.DeleteUnclaimed();
                throw;
            }
        }
    } catch (const CArchiveException&) {
        m_impl->DeleteContents();
        throw Raise(kCodeOpen);
    } catch (const CFileException&) {
        m_impl->DeleteContents();
        throw Raise(kCodeOpen);
    } catch (const std::bad_alloc&) {
        m_impl->DeleteContents();
        throw Raise(kCodeOpen);
    } catch (const std::invalid_argument&) {
        // A record the repair of an old layout cannot use (a time point without a display column).
        m_impl->DeleteContents();
        throw Raise(kCodeOpen);
    }
    m_impl->path = file;
    m_impl->loaded = 1;
}

void CZovEdizDocOld::SaveDocument(const CString& path, int mode) {
    Impl& d = *m_impl;
    for (auto& page : d.pages)
        if (page->Layout().DataItemCount() < 1)
            throw Raise(kCodeCatalog);
    if (mode == 2 && !d.pages.empty()) {
        const std::uint16_t version = d.pages.front()->Layout().GetLoadCatalogVersion();
        d.SetSaveCatalogVersion(version == kVersionNotChosen ? kModeTwoDefault : version);
    }
    // A layout record of version 2 or below would carry the texts where its reader expects the data
    // list: such a file could not be read back.
    if (d.saveCatalogVersion != kVersionNotChosen && d.saveCatalogVersion <= kHighestUnwritable)
        throw Raise(kCodeSave);
    // Below the page array the first page's layout follows the header: without a page the file would
    // be a header alone, which no reader takes.
    if (d.pages.empty() && d.saveCatalogVersion != kVersionNotChosen && d.saveCatalogVersion < kPageArrayVersion)
        throw Raise(kCodeSave);

    const std::string file = path.bytes();
    struct stat target {};
    const bool exists = ::stat(file.c_str(), &target) == 0;
    if (exists && S_ISDIR(target.st_mode))
        throw Raise(kCodeBadPath);
    // The mode bits, not access(): a read-only document stays untouched also for root.
    if (exists && (target.st_mode & S_IWUSR) == 0)
        throw Raise(kCodeAccessDenied);
    if (exists && LockedByOther(file))
        throw Raise(kCodeSharing);
    std::string temporary;
    int error = 0;
    Fd out{CreateTemporary(file, &temporary, &error)};
    if (out.fd < 0)
        throw Raise(CodeOfError(error));
    bool placed = false;
    struct Remover {
        const std::string& name;
        const bool& placed;
        ~Remover() {
            if (!placed)
                ::unlink(name.c_str());
        }
    } remover{temporary, placed};
    if (exists)
        (void)::fchmod(out.fd, target.st_mode & 07777);

    try {
        CFile sink(out.fd);
        CArchive ar(&sink, CArchive::store);
        d.Serialize(ar);
        ar.Close();
    } catch (const CFileException& failed) {
        const int code = CodeOfError(failed.m_lOsError);
        throw Raise(code == kCodeSharing ? kCodeSave : code);
    } catch (const CArchiveException&) {
        throw Raise(kCodeSave);
    } catch (const std::bad_alloc&) {
        throw Raise(kCodeSave);
    } catch (const std::invalid_argument&) {
        // A record that cannot be written as it stands (a sort index beyond its point's sort keys).
        throw Raise(kCodeSave);
    }
    int failed = ::fsync(out.fd) != 0 ? errno : 0;
    if (::close(out.fd) != 0 && failed == 0)
        failed = errno;
    out.fd = -1;
    if (failed != 0)
        throw Raise(CodeOfError(failed) == kCodeDiskFull ? kCodeDiskFull : kCodeSave);
    if (::rename(temporary.c_str(), file.c_str()) != 0)
        throw Raise(CodeOfError(errno));
    placed = true;
}

void CZovEdizDocOld::CopyToCZovEdizDoc(CZovEdizDoc* document) {
    Impl& d = *m_impl;
    document->DeleteContents();
    OldFormatAccess::DocumentFields f = OldFormatAccess::Fields(*document);
    f.server = LUMCString(d.server.c_str());
    f.creator = LUMCString(d.user.c_str());
    f.path = LUMCString(d.path.c_str());
    f.loaded = d.loaded != 0 ? 1 : 0;
    f.time = Low32(d.time);
    f.timeSpan = Low32(d.timeSpan);
    f.supported = d.highestReadable;
    f.stream = d.versionRead;
    f.load = d.loadCatalogVersion;
    f.save = d.saveCatalogVersion;
    OldFormatAccess::SetFields(*document, f);
    // The pages the document had give way to the converted ones.
    LUMCArray<void*, void*>& pages = OldFormatAccess::Pages(*document);
    for (void* page : pages)
        delete static_cast<CZovEdizDocPageNew*>(page);
    pages.RemoveAll();
    for (auto& old : d.pages) {
        auto* page = new CZovEdizDocPageNew(document);
        pages.Add(page);
        old->CopyToCZovEdizDocPage(page);
    }
}

void CZovEdizDocOld::CopyFromCZovEdizDoc(CZovEdizDoc* document) {
    Impl& d = *m_impl;
    d.DeleteContents();
    const OldFormatAccess::DocumentFields f = OldFormatAccess::Fields(*document);
    d.session = f.session;
    d.server = f.server.bytes();
    d.user = f.creator.bytes();
    d.path = f.path.bytes();
    d.loaded = f.loaded;
    d.time = SignExtended(f.time);
    d.timeSpan = SignExtended(f.timeSpan);
    d.highestReadable = f.supported;
    d.versionRead = f.stream;
    d.loadCatalogVersion = f.load;
    d.saveCatalogVersion = f.save;
    d.pages.clear();
    for (void* page : OldFormatAccess::Pages(*document)) {
        d.pages.push_back(std::make_unique<CZovEdizDocPage>(&d));
        d.pages.back()->CopyFromCZovEdizDocPage(static_cast<CZovEdizDocPageNew*>(page));
    }
    d.current = document;
}
