// CQDETBLServer: construction, copies and the accessors. Copies share one Table (tblserver_table.h);
// what each copy keeps of its own is listed in session/tblserver.h.
#include "session/tblserver.h"

#include <cstring>

#include "tblserver_table.h"

// No Table exists yet, so the accessors that read it answer 0 or null. SetRecNumber,
// MergeBeginTran or MergeOpenTBL creates it when first needed.
CQDETBLServer::CQDETBLServer()
    : m_selectParameter{}, m_queryType(0), m_virt_pos(0), m_session(nullptr) {
    std::memset(m_text, 0, sizeof m_text);
}

// Copying the shared pointer raises the use count, by which MergeCloseTBL tells whether other
// readers remain. The position is copied as a value, so the two readers move independently
// afterwards.
CQDETBLServer::CQDETBLServer(const CQDETBLServer& other)
    : m_table(other.m_table), m_selectParameter(other.m_selectParameter), m_queryType(other.m_queryType),
      m_virt_pos(other.m_virt_pos), m_session(other.m_session), m_tempPath(other.m_tempPath) {
    std::memcpy(m_text, other.m_text, sizeof m_text);
}

CQDETBLServer& CQDETBLServer::operator=(const CQDETBLServer& other) {
    if (this == &other) {
        return *this;
    }
    // What this reader held is let go as a close would (the last holder closes the table).
    if (m_table != other.m_table) {
        CloseTBL();
    }
    // Overwriting starts only after CloseTBL, which still needs the old m_session to close the
    // cursor and end the transaction.
    m_table = other.m_table;
    m_selectParameter = other.m_selectParameter;
    m_queryType = other.m_queryType;
    m_virt_pos = other.m_virt_pos;
    m_session = other.m_session;
    m_tempPath = other.m_tempPath;
    std::memcpy(m_text, other.m_text, sizeof m_text);
    return *this;
}

CQDETBLServer::~CQDETBLServer() {
    CloseTBL();
}

int CQDETBLServer::IsTBLOpened() const {
    return m_table ? m_table->opened : 0;
}

long CQDETBLServer::GetColNumber() const {
    return m_table ? m_table->columnCount : 0;
}

yssrv_values* CQDETBLServer::GetValues() const {
    return m_table ? m_table->values : nullptr;
}

long CQDETBLServer::GetRecLength() const {
    return m_table && m_table->values != nullptr ? static_cast<long>(yssrv_GetRecordLength(m_table->values)) : 0;
}

// The value is -1 after an open when the server does not count the database's records, so a caller
// must not take it for a size unchecked.
long CQDETBLServer::GetRecNumber() const {
    return m_table ? m_table->recordCount : 0;
}

// Works before any open by creating the Table. The count lies in the shared Table, so every copy
// sees the change.
int CQDETBLServer::SetRecNumber(long count) {
    if (!m_table) {
        m_table = std::make_shared<Table>();
    }
    m_table->recordCount = count;
    return 1;
}

long CQDETBLServer::GetTBLPtr() const {
    return m_virt_pos;
}

int CQDETBLServer::GetDownLoadNumber() const {
    return m_table ? static_cast<int>(m_table->readNum) : 0;
}

long CQDETBLServer::GetPosMem() const {
    return m_table ? m_table->windowFirst : 0;
}

long CQDETBLServer::GetNumMem() const {
    return m_table ? m_table->windowCount : 0;
}

CZovEdizSession* CQDETBLServer::GetSession() const {
    return m_session;
}

void CQDETBLServer::SetSession(CZovEdizSession* session) {
    m_session = session;
}

void CQDETBLServer::GetTempPathA(LUMCString* directory) const {
    if (directory != nullptr) {
        *directory = m_tempPath;
    }
}

void CQDETBLServer::SetTempPath(LUMCString directory) {
    m_tempPath = directory;
}

// Only 0, 1 and 2 are accepted; 3 or -1 returns false and keeps the former type. MergeOpenTBL
// reads the type, so a change takes effect at the next open.
bool CQDETBLServer::SetQueryType(int type) {
    if (type < 0 || type > 2) {
        return false;
    }
    m_queryType = type;
    return true;
}

int CQDETBLServer::GetQueryType() const {
    return m_queryType;
}
