// CQDETBLServer: downloading the records into the local file, reading them by position and the memory
// window.
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "lum_f.h"
#include "session/apitrace.h"
#include "session/newdbap.h"
#include "session/session.h"
#include "tblserver_table.h"

namespace {

constexpr unsigned kTraceFetch = 20008;
constexpr unsigned kTraceMergeFetch = 20009;
constexpr unsigned kTraceMergeEndFetch = 20013;
constexpr unsigned kTraceReadTBLX = 20026;

} // namespace

void CQDETBLServer::MergeEndFetch() {
    Table* t = m_table.get();
    if (t == nullptr || t->opened == 0 || t->fetching != 1) {
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceMergeEndFetch, "",
                     "CQDETBLServer::MergeEndFetch line=1113 fault.error_code=%s,IsTBLOpened=%d,m_bFetching=%d",
                     std::strerror(errno), t != nullptr ? t->opened : 0, t != nullptr ? t->fetching : 0);
        return;
    }
    if (t->file >= 0) {
        lum_close(t->file);
        t->file = -1;
    }
    if (!t->filePath.IsEmpty()) {
        int file = lum_open(t->filePath, O_BINARY | O_RDONLY, 0);
        t->file = file >= 0 ? file : -1;
    }
    CQDEDNewDBAP dbap;
    if (m_session != nullptr) {
        dbap.NewDBIOR_CLSITB(m_session, &t->cursor);
    }
    t->fetching = 0;
}

unsigned CQDETBLServer::SetTBLPtr(QDET_pos origin, long offset) {
    const long count = GetRecNumber();
    long position = 0;
    switch (origin) {
    case QDET_POS_CURRENT:
        position = m_virt_pos + offset;
        break;
    case QDET_POS_ABSOLUTE:
        position = offset;
        break;
    case QDET_POS_END:
        position = count + offset;
        break;
    default:
        return 1;
    }
    if (position < 0 || position > count) {
        return 1;
    }
    m_virt_pos = position;
    return 0;
}

unsigned CQDETBLServer::FreeMem() {
    if (m_table) {
        std::free(m_table->window);
        m_table->window = nullptr;
        m_table->windowFirst = m_table->windowCount = m_table->windowCapacity = 0;
    }
    return 0;
}
