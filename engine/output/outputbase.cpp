/*
 * Holds two layers for the writers: a base with do-nothing operations plus the character set and
 * style, and a layer that writes a book to a file. OpenBook creates a temporary beside the final
 * path and ties the stream to it, the sheet calls write to that stream, and CloseBook flushes,
 * closes and moves the temporary to the final name. DropFile is the shared way out for a failed,
 * abandoned or reopened book. Operations return 1 or 0, with a finer code in *ret where they set
 * it.
 */
#include "outputbase.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cell.h"
#include "file_beside.h"
#include "session/apitrace.h"

namespace {

constexpr unsigned kStreamErrorFunction = 20029;

} // namespace

// ---- CK_OutputBase: every operation succeeds and writes nothing ------------------------------------

void CK_OutputBase::SetFrameMode(int) {}
// The defaults from here on leave *ret unwritten, so a caller finds in it whatever was there
// before.
int CK_OutputBase::OpenBook(int*, const char*, int, TextList*) {
    return 1;
}
int CK_OutputBase::OpenSheet(int*, WidthList*, long, TextList&) {
    return 1;
}
int CK_OutputBase::OpenSheet(int*, long, int, WidthList*, int, TextList*) {
    return 1;
}
int CK_OutputBase::WriteSheet(int*, long, int, const void*, unsigned, int, unsigned char, unsigned) {
    return 1;
}
int CK_OutputBase::WriteSheetEx(int*, long, int, const void*, unsigned, int, unsigned char, unsigned, int, int) {
    return 1;
}
int CK_OutputBase::WriteSideCell(int*, LUMCString, int, int, int, int, int, int) {
    return 1;
}
int CK_OutputBase::WriteHeadCell(int*, LUMCString, int, int, int, int, int, int, int, int, int) {
    return 1;
}
int CK_OutputBase::CloseSheet(int*, long, int, TextList*) {
    return 1;
}
int CK_OutputBase::OutputTitle(int*, long, int, TextList&) {
    return 1;
}
int CK_OutputBase::OutputComment(int*, long, int, TextList*) {
    return 1;
}
int CK_OutputBase::CloseBook(int*) {
    return 1;
}
CK_OutputBase::~CK_OutputBase() = default;

// 504 is not in the set, and neither is style 3 in the one below. The setters refuse such values
// and keep the former one.
bool CK_OutputBase::IsCharSet(long code) {
    return code == 0 || code == 501 || code == 502 || code == 503 || code == 505;
}

bool CK_OutputBase::IsStyle(int style) {
    return style == 0 || style == 1 || style == 2 || style == 4;
}

bool CK_OutputBase::SetCharSet(long code) {
    if (!IsCharSet(code)) {
        return false;
    }
    m_charSet = static_cast<int32_t>(code);
    return true;
}

bool CK_OutputBase::SetStyle(int style) {
    if (!IsStyle(style)) {
        return false;
    }
    m_style = style;
    return true;
}

// ---- CK_OutputInterface ------------------------------------------------------------------------------

CK_OutputInterface::~CK_OutputInterface() {
    DropFile();
}

// A book never closed (or one that failed) takes its temporary with it.
void CK_OutputInterface::DropFile() {
    // Detached before the buffer is destroyed, so that the stream holds no dangling pointer. A
    // stream without a buffer is in the bad state, so a write after this fails.
    m_stream.rdbuf(nullptr);
    if (m_file) {
        m_file->close();
        m_file.reset();
    }
    // An empty name means there is nothing to remove; CloseBook empties it so that a finished book
    // is not deleted here.
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

// No locale switch around the open: a file name is bytes to the kernel, whatever the locale.
int CK_OutputInterface::OpenBook(int* ret, const char* path, int, TextList*) {
    DropFile();
    m_finalPath = path != nullptr ? path : "";
    const int fd = qv::platform::CreateBeside(m_finalPath, &m_tempPath, [](const std::string& name) {
        return ::open(name.c_str(), qv::platform::NewFileFlags(), qv::platform::kNewFileMode);
    });
    if (fd < 0) {
        *ret = 2;
        return 0;
    }
    // Once built, the buffer owns the descriptor and closes it. If the allocation fails nothing
    // owns it yet, hence the close by hand.
    try {
        m_file = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(fd, std::ios::out | std::ios::binary);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        DropFile();
        *ret = 7;
        return 0;
    }
    // Setting a buffer also clears the stream's error state, so a failure in an earlier book does
    // not carry over.
    m_stream.rdbuf(m_file.get());
    if (!m_file->is_open() || m_stream.bad()) {
        DropFile();
        *ret = 7;
        return 0;
    }
    *ret = 0;
    return 1;
}

int CK_OutputInterface::OpenSheet(int*, WidthList*, long, TextList&) {
    return 0;
}

int CK_OutputInterface::OpenSheet(int* ret, long, int columnCount, WidthList*, int, TextList*) {
    m_columnCount = columnCount;
    *ret = 0;
    return 1;
}

int CK_OutputInterface::WriteSheet(int* ret, long, int, const void* data, unsigned length, int kind, unsigned char,
                                   unsigned) {
    CK_Cell cell(static_cast<const char*>(data), length, kind);
    *ret = cell.Put(m_stream);
    if (*ret != 0) {
        *ret = StreamError(); // the same code, with the trace of the failure
    }
    return *ret == 0 ? 1 : 0;
}

// Reports failure without setting *ret; a writer whose sheets can be closed overrides it, as
// CK_Html does.
int CK_OutputInterface::CloseSheet(int*, long, int, TextList*) {
    return 0;
}

int CK_OutputInterface::CloseBook(int* ret) {
    *ret = 0;
    if (!m_file) {
        *ret = 3; // no book open
        return 0;
    }
    // Flushed before the state is read, since an error in the buffered bytes may show up only now.
    m_stream.flush();
    const bool bad = m_stream.bad();
    const bool closed = m_file->close() != nullptr;
    if (bad || !closed) {
        *ret = bad ? 8 : 3;
        DropFile();
        return 0;
    }
    m_file.reset();
    m_stream.rdbuf(nullptr);
    // The name is given up before the move, so that a later DropFile cannot unlink it.
    const std::string temp = std::move(m_tempPath);
    m_tempPath.clear();
    if (const int error = qv::platform::ReplaceWithTemp(temp, m_finalPath); error != 0) {
        errno = error;
        *ret = 3;
        return 0;
    }
    return 1;
}

int CK_OutputInterface::GetStatus(int* ret) {
    *ret = 0;
    return 1;
}

int CK_OutputInterface::StreamError() {
    // Saved first, because the calls that follow may change errno.
    const int error = errno;
    // Tested before fail(), which is also true for a bad stream and would turn code 10 into 5.
    if (m_stream.bad()) {
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kStreamErrorFunction, "CK_OutputInterface::StreamError",
                     "CK_OutputInterface::StreamError line=47 fault.error_code=%s", std::strerror(error));
        return 10;
    }
    if (m_stream.fail()) {
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kStreamErrorFunction, "CK_OutputInterface::StreamError",
                     "CK_OutputInterface::StreamError line=53 fault.error_code=%s", std::strerror(error));
        return 5;
    }
    return 0;
}
