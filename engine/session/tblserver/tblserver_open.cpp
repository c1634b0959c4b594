// CQDETBLServer: the transaction, opening a table and closing it.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "lum_f.h"
#include "session/newdbap.h"
#include "session/session.h"
#include "tblserver_table.h"

unsigned CQDETBLServer::MergeBeginTran(CZovEdizSession* session) {
    CQDEDNewDBAP dbap;
    if (session == nullptr || dbap.NewDBIOR_BGNTRN(session) == 0) {
        return 99;
    }
    if (!m_table) {
        m_table = std::make_shared<Table>();
    }
    m_table->transaction = 1;
    return 0;
}

void CQDETBLServer::MergeEndTran(CZovEdizSession* session) {
    if (session == nullptr || !m_table || m_table->transaction == 0) {
        return;
    }
    CQDEDNewDBAP dbap;
    dbap.NewDBIOR_ENDTRN(session, 0);
    m_table->transaction = 0;
}

unsigned CQDETBLServer::MergeCloseTBL() {
    if (!m_table) {
        m_virt_pos = 0;
        return 0;
    }
    if (m_table.use_count() > 1) {
        // Another copy still reads this table: only this one lets go.
        m_table.reset();
        m_virt_pos = 0;
        return 0;
    }
    Table& t = *m_table;
    FreeMem();
    if (t.opened != 0) {
        // The cursor is closed before the buffers it was opened with go.
        MergeEndFetch();
        std::free(t.values);
        t.values = nullptr;
        std::free(t.record);
        t.record = nullptr;
        if (t.file >= 0) {
            lum_close(t.file);
            t.file = -1;
        }
        if (!t.filePath.IsEmpty()) {
            unlink(t.filePath);
            t.filePath.Empty();
        }
        t.opened = 0;
        t.recordCount = 0;
        t.columnCount = 0;
        m_virt_pos = 0;
        t.readNum = 0;
        SetTBLPtr(QDET_POS_ABSOLUTE, 0);
        t.fetching = 0;
        t.windowFirst = t.windowCount = t.windowCapacity = 0;
    }
    return 0;
}

unsigned CQDETBLServer::CloseTBL() {
    MergeCloseTBL();
    MergeEndTran(m_session);
    return 0;
}
