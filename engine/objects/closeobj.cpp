// CQDELCloseObjectNew: one route of a time point with the closing-date settings of the route's table,
// the oldest and latest dates with data (fetched once, on first use), the route's heading, comment
// and use mark, and the record "LCLO".
//
// The settings and the cached dates are never saved: after a document is read the time point's
// Initialize fetches the settings again, and the dates are fetched when first asked for.
#include "objects/closeobject.h"

#include <fstream>

#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "objects/timepoint.h"
#include "objects/record_io.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

constexpr char kChainElement[] = "CQDELCloseObjectNew::";
constexpr char kTimePointClass[] = "CQDELTimePointObjectNew";

// Internal errors recorded in the session when the dates are asked for without a time point owner.
constexpr int kOldDateNoOwner = 0x3B000000;
constexpr int kLastDateNoOwner = 0x3B001000;

// 2 for null, 1 for a time point (a time template too), 4 for any other object.
int TimeObjectCheck(CQDELTimePointObjectNew* object) {
    if (object == nullptr)
        return 2;
    return object->IsKindOf(LUMCString(kTimePointClass)) != 0 ? 1 : 4;
}

// The fields of one closing-date object that its date cache reads and fills.
struct DateCache {
    CZovEdizSession* session;
    CQDELTimePointObjectNew* owner;
    const LUMCString& key;
    const LUMCString& route;
    DICDateInfo& oldest;
    DICDateInfo& latest;
};

// Both dates come with one request, so whichever is asked for first fills the cache for the other;
// only while both years are 0 and the caller asks for a refresh. A failed request caches nothing and
// is tried again on the next call. 1 when the cache may be read.
int CachedDate(DateCache cache, int* status, int refresh, int noOwnerError) {
    if (cache.oldest.year != 0 || cache.latest.year != 0 || refresh != 1)
        return 1;
    *status = TimeObjectCheck(cache.owner);
    if (*status != 1) {
        if (cache.session != nullptr)
            cache.session->SetInternalErrorInfo(noOwnerError, LUMCString());
        return 0;
    }
    if (cache.session == nullptr)
        return 0;
    DICDateInfo oldest{}, latest{}, third{}, fourth{};
    DICCloseDateInfo settings{};
    CQDEIGetInfo info;
    if (info.GetAvailableTimeX(cache.session->GetCVT(), cache.session->GetRegMegPtr(), cache.owner->GetViewPointId(),
                               cache.key, cache.route, &oldest, &latest, &third, &fourth, &settings) == 0)
        return 0;
    cache.oldest = oldest;
    cache.latest = latest;
    return 1;
}

} // namespace

// The settings, the owner link and the cached dates beyond their years have no meaning before the
// creator links the object and Initialize fetches: zero keeps them defined.
CQDELCloseObjectNew::CQDELCloseObjectNew(CZovEdizSession* session)
    : m_pSession(session), m_CloseDate{}, m_OldDate{}, m_LastDate{}, m_pTimeObject(nullptr), m_iUse(0) {
    LUMO_DUMP_SCOPE("CQDELCloseObjectNew::CQDELCloseObjectNew");
    m_strClassName += kChainElement;
}

CQDELCloseObjectNew::~CQDELCloseObjectNew() {
    LUMO_DUMP_SCOPE("CQDELCloseObjectNew::~CQDELCloseObjectNew");
    CQDELCloseObjectNew::DeleteContents();
}

CQDELCloseObjectNew& CQDELCloseObjectNew::operator=(const CQDELCloseObjectNew& source) {
    LUMO_DUMP_SCOPE("CQDELCloseObjectNew::operator=");
    if (this != &source) {
        m_CloseDate = source.m_CloseDate;
        m_strPtblid = source.m_strPtblid;
        m_strRelname = source.m_strRelname;
        m_OldDate = source.m_OldDate;
        m_LastDate = source.m_LastDate;
        m_pTimeObject = source.m_pTimeObject;
        m_strRouteHead = source.m_strRouteHead;
        m_strRouteComment = source.m_strRouteComment;
        m_iUse = source.m_iUse;
        m_pSession = source.m_pSession;
    }
    return *this;
}

void CQDELCloseObjectNew::DeleteContents() {
    LUMO_DUMP_SCOPE("CQDELCloseObjectNew::DeleteContents");
    m_strPtblid.Empty();
    m_strRelname.Empty();
    m_strRouteHead.Empty();
    m_strRouteComment.Empty();
    m_OldDate.year = 0;
    m_LastDate.year = 0;
    m_iUse = 0;
}

// Without a session or a time point to name the view point there is nothing to ask: 0, as for a
// refused request, rather than a call through a null pointer.
int CQDELCloseObjectNew::Initialize(CZovEdizSession* session) {
    LUMO_DUMP_SCOPE("CQDELCloseObjectNew::Initialize");
    m_pSession = session;
    int result = 0;
    if (m_pSession != nullptr && TimeObjectCheck(m_pTimeObject) == 1) {
        CQDEIGetInfo info;
        result = info.GetCloseDate(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), m_pTimeObject->GetViewPointId(),
                                   m_strPtblid, m_strRelname, &m_CloseDate) != 0
                     ? 1
                     : 0;
    }
    return result;
}

void CQDELCloseObjectNew::SetCloseInfo(LUMCString& ptblid, LUMCString& relname, DICCloseDateInfo settings,
                                       LUMCString& head, LUMCString& comment) {
    LUMO_DUMP_SCOPE("CQDELCloseObjectNew::SetCloseInfo");
    m_strPtblid = ptblid;
    m_strRelname = relname;
    m_CloseDate = settings;
    m_strRouteHead = head;
    m_strRouteComment = comment;
}

void CQDELCloseObjectNew::GetCloseInfo(LUMCString* ptblid, LUMCString* relname, DICCloseDateInfo* settings,
                                       LUMCString* head, LUMCString* comment) {
    LUMO_DUMP_SCOPE("CQDELCloseObjectNew::GetCloseInfo");
    *ptblid = m_strPtblid;
    *relname = m_strRelname;
    *settings = m_CloseDate;
    *head = m_strRouteHead;
    *comment = m_strRouteComment;
}

int CQDELCloseObjectNew::GetOldDate(int* status, DICDateInfo* date, int refresh) {
    LUMO_DUMP_SCOPE("CQDELCloseObjectNew::GetOldDate");
    const int result = CachedDate({m_pSession, m_pTimeObject, m_strPtblid, m_strRelname, m_OldDate, m_LastDate},
                                  status, refresh, kOldDateNoOwner);
    if (result == 1)
        *date = m_OldDate;
    return result;
}

int CQDELCloseObjectNew::GetLastDate(int* status, DICDateInfo* date, int refresh) {
    LUMO_DUMP_SCOPE("CQDELCloseObjectNew::GetLastDate");
    const int result = CachedDate({m_pSession, m_pTimeObject, m_strPtblid, m_strRelname, m_OldDate, m_LastDate},
                                  status, refresh, kLastDateNoOwner);
    if (result == 1)
        *date = m_LastDate;
    return result;
}

int CQDELCloseObjectNew::CheckTimeObject(CQDELTimePointObjectNew* object) {
    LUMO_DUMP_SCOPE("CQDELCloseObjectNew::CheckTimeObject");
    const int result = TimeObjectCheck(object);
    return result;
}

void CQDELCloseObjectNew::GetPtblid(CString* ptblid) {
    LumcToMfc(m_strPtblid, ptblid);
}
void CQDELCloseObjectNew::GetRouteHead(CString* head) {
    LumcToMfc(m_strRouteHead, head);
}
void CQDELCloseObjectNew::GetRouteComment(CString* comment) {
    LumcToMfc(m_strRouteComment, comment);
}

// "LCLO": tag, version 13, key, route, heading, comment, use mark. Every version read up to 17 has
// the same lines.
void CQDELCloseObjectNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CQDELCloseObjectNew::Serialize2");
    CZovedizObject::Serialize2(stream, mode);
    if (mode == 1) {
        lumo::RecordWriter out(*stream);
        out.FixedPart(lumo::kTagCloseDate);
        out.Text(m_strPtblid);
        out.Text(m_strRelname);
        out.Text(m_strRouteHead);
        out.Text(m_strRouteComment);
        out.Int(m_iUse);
    } else {
        lumo::RecordReader in(*stream);
        in.Part(lumo::kTagCloseDate, lumo::kFixedVersionHighest);
        m_strPtblid = in.Text();
        m_strRelname = in.Text();
        m_strRouteHead = in.Text();
        m_strRouteComment = in.Text();
        m_iUse = in.Int();
    }
}
