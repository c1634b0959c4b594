// CZovEdizDocPageNew::SetCreationTime: the page's time, and the time of the document it belongs to,
// become one and the same current time.
#include "document/document.h"
#include "objects/docpage.h"

void CZovEdizDocPageNew::SetCreationTime() {
    m_Time = LUMCTime::GetTickCount();
    if (m_pDocument != nullptr)
        m_pDocument->m_DocTime = m_Time;
}
