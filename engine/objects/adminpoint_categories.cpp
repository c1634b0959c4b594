// The category state of a control point: its category ids, kinds, display places and condition
// flags, fetched from the dictionary once (the labels go straight into the label list of every
// display column), read and replaced by callers, copied between places and flags, and reduced to one
// category for a drill-down step.
//
// A fetch asks the dictionary only when the caller wants a reload and no ids are held; whatever the
// result, bit 1 of m_nGetInfoFlag records that it asked. A failed fetch leaves ids and kinds empty
// and places and flags as they were.
#include <cstdint>

#include "adminpoint_support.h"
#include "dump_scope.h"
#include "lumcmfc_convert.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

using lumo::adminpoint::ColumnAt;
using IdList = CControlPoint::IdList;
using WordList = CControlPoint::WordList;
using PtrList = CControlPoint::PtrList;
using TextList = CControlPoint::TextList;

// This bit is set once the dictionary has been asked, and also by SetCategoryForDrilling, which
// supplies the category itself. It is combined with OR so that the other bits of m_nGetInfoFlag
// survive.
constexpr std::uint16_t kCategoriesAsked = 1;

// The kind decides two things in Fetch: only kPlaces can take the all-values request, and a
// successful answer rebuilds either the places or the flags.
enum class FetchKind : std::uint8_t {
    kPlaces,    // GetCategoryInfo: every category shown, in dictionary order
    kConditions // GetCondInfo: every category in or out of the condition by the mode
};

// The fields a fetch reads and fills.
struct CategoryFields {
    // The reference members bind straight to the object's arrays, so a fetch writes into the
    // control point and the struct must not outlive the call. LUMO_CATEGORY_FIELDS fills it by
    // position: ids and places share a type, as do kinds and flags, so swapping two of them would
    // still compile.
    CZovEdizSession* session;
    std::uint32_t viewPointId;
    const TextList& routeKeys;
    const TextList& routes;
    const PtrList& columns;
    IdList& ids;
    WordList& kinds;
    IdList& places;
    WordList& flags;
    std::uint16_t& getInfoFlag;
};

// The fetch's result for the server access layer's result code.
int FetchResult(int code) {
    // Fetch and its callers treat exactly 1 as success. A code without a case of its own ends as
    // QDEL_RC_ERR, so a new server code counts as a failure until it is added here.
    switch (code) {
    case CQDEIGetInfo::kCategoriesRead:
        return 1;
    case CQDEIGetInfo::kCategoriesOverMaximum:
        return QDEL_RC_MAXOVER;
    case CQDEIGetInfo::kNoCategories:
        return QDEL_RC_ZERO;
    case CQDEIGetInfo::kMaximumNotPositive:
        return QDEL_RC_ERR_PARAM;
    default:
        return QDEL_RC_ERR;
    }
}

// Asks the dictionary when `reload` is set and no ids are held (else 1 at once); `limit` null for the
// forms without one. 1 on success, else the failure's result with ids and kinds emptied.
int Fetch(const CategoryFields& f, FetchKind kind, const long* limit, int reload, int mode, const LUMCString& key,
          unsigned long option) {
    // Held ids win over the reload request: with ids {7, 9} and reload 1 the result is 1 and
    // nothing is asked. To force a new fetch the ids must be emptied first. After a failed fetch
    // they are empty, so the next call with reload set asks again.
    if (reload == 0 || f.ids.GetSize() != 0)
        return 1;
    // The two lists run in parallel: entry i of both describes display column i. The label entries
    // are pointers to the columns' own lists, so labels are written into the columns without a
    // copy and the columns must stay alive during the request.
    PtrList labelLists;
    IdList columnIds;
    for (int i = 0; i < f.columns.GetSize(); ++i) {
        CQDELDisprayColObjectNew* column = ColumnAt(f.columns, i);
        labelLists.Add(column->GetLabelPtr());
        columnIds.Add(column->GetId());
    }
    TextList codes;
    // The ids are already empty because of the check at the top, but kinds may still hold entries.
    // Clearing before the session check lets the early failure returns below also leave both lists
    // empty.
    f.ids.RemoveAll();
    f.kinds.RemoveAll();
    // Without a session there is nobody to ask: nothing was asked, as for a point without a route.
    if (f.session == nullptr)
        return QDEL_RC_ERR;

    CQDEIGetInfo info;
    void* cv = f.session->GetCVT();
    CQDEDRegisterMessage* messages = f.session->GetRegMegPtr();
    // The request takes a signed 32-bit option. The bit pattern is kept, so 0xFFFFFFFF is passed
    // as -1.
    const auto wireOption = static_cast<std::int32_t>(option);
    int code = CQDEIGetInfo::kCategoriesFailed;
    // A view point for which the dictionary reports all data values is asked by table and column
    // instead of by its id alone. Condition fetches skip this test and take the plain request.
    if (kind == FetchKind::kPlaces && info.IsDataAllValue(f.viewPointId) != 0) {
        const char* table = nullptr;
        const char* column = nullptr;
        // Table and column come from the point's first route. Without one this returns before the
        // asked bit is set, with ids and kinds empty and the old places and flags kept.
        if (!lumo::adminpoint::FirstRoute(f.routeKeys, f.routes, &table, &column))
            return QDEL_RC_ERR;
        // A null limit selects the overload without a maximum. A limit of 0 is not the same as
        // null: it still goes through RequestLimit and the overload with a maximum.
        code = limit != nullptr
                   ? info.GetCateInfoDataAllValue(cv, messages, columnIds, f.viewPointId, table, column, mode,
                                                  wireOption, key, &f.ids, &labelLists, &codes, &f.kinds,
                                                  lumo::adminpoint::RequestLimit(*limit))
                   : info.GetCateInfoDataAllValue(cv, messages, columnIds, f.viewPointId, table, column, mode,
                                                  wireOption, key, &f.ids, &labelLists, &codes, &f.kinds);
    } else {
        code = limit != nullptr
                   ? info.GetCateInfo(cv, messages, columnIds, f.viewPointId, mode, wireOption, key, &f.ids,
                                      &labelLists, &codes, &f.kinds, lumo::adminpoint::RequestLimit(*limit))
                   : info.GetCateInfo(cv, messages, columnIds, f.viewPointId, mode, wireOption, key, &f.ids,
                                      &labelLists, &codes, &f.kinds);
    }
    // The bit is set before the result is looked at, so a failed request counts as asked, while
    // the returns above leave it alone.
    f.getInfoFlag |= kCategoriesAsked;
    const int result = FetchResult(code);
    // The request may have filled part of the lists before it failed, so ids and kinds are emptied
    // again. Returning here, ahead of the clearing below, is what keeps the earlier places and
    // flags.
    if (result != 1) {
        f.ids.RemoveAll();
        f.kinds.RemoveAll();
        return result;
    }
    // Both lists are dropped, although only one is refilled, because their old entries belong to
    // the previous categories. The empty one can be derived later by CopyToCond or CopyToCate,
    // which fill only an empty list.
    f.places.RemoveAll();
    f.flags.RemoveAll();
    // There is one entry per code returned. Three codes give places 0, 1, 2 for a place fetch; for
    // a condition fetch they give flags 1, 1, 1 when mode is nonzero and 0, 0, 0 when it is zero.
    for (int i = 0; i < codes.GetSize(); ++i) {
        if (kind == FetchKind::kPlaces)
            f.places.Add(static_cast<unsigned long>(i));
        else
            f.flags.Add(mode != 0 ? 1 : 0);
    }
    return 1;
}

template <class List> void Empty(List* list) {
    if (list != nullptr)
        list->RemoveAll();
}
template <class List> void CopyInto(const List& from, List* to) {
    if (to != nullptr)
        *to = from;
}

} // namespace

// ---- Fetching ------------------------------------------------------------------------------------

#define LUMO_CATEGORY_FIELDS                                                                                           \
    CategoryFields {                                                                                                   \
        m_pSession, m_dwViewPointId, m_arrRouteKey, m_arrRoute, m_arrDispray, m_arrCateID, m_arrCateKind,              \
            m_arrCatePos, m_arrCondPos, m_nGetInfoFlag                                                                 \
    }

// What a fetch hands out (null: not asked for).
struct CategoryOutputs {
    // Callers fill this by position, and ids and order have the same type, so changing the field
    // order would swap them without a compile error.
    IdList* ids;
    IdList* order;
    WordList* flags;
    PtrList* labels;
};

// Empties the outputs, fetches and hands out: ids and places as held; for a condition fetch the flags,
// made by the mode for categories without any; the labels of the current master's display column,
// which belong to the column.
static int FetchAndHandOut(const CategoryFields& f, FetchKind kind, const long* limit, std::uint16_t master,
                           const CategoryOutputs& out, int reload, int mode, const LUMCString& key,
                           unsigned long option) {
    // The outputs are emptied first so that a failed fetch hands back empty lists instead of the
    // caller's old contents.
    Empty(out.ids);
    Empty(out.order);
    Empty(out.flags);
    Empty(out.labels);
    const int result = Fetch(f, kind, limit, reload, mode, key, option);
    if (result != 1)
        return result;
    // This point is also reached when nothing was asked. With reload 0 and no ids held, the caller
    // gets 1 and empty lists, so 1 alone does not mean that categories exist.
    CopyInto(f.ids, out.ids);
    CopyInto(f.places, out.order);
    if (kind == FetchKind::kConditions) {
        // Flags can be missing when the ids came from a place fetch. The ones made here are stored
        // in the object, so they stick: ids {5, 8} with mode 1 give flags 1, 1, and a later call
        // with mode 0 still returns 1, 1.
        if (f.flags.GetSize() == 0)
            for (int i = 0; i < f.ids.GetSize(); ++i)
                f.flags.Add(mode != 0 ? 1 : 0);
        CopyInto(f.flags, out.flags);
    }
    // A master at or beyond the number of columns, such as master 2 with two columns, leaves the
    // labels empty and the call still succeeds.
    if (out.labels != nullptr && master < f.columns.GetSize()) {
        LUMCString noKey;
        ColumnAt(f.columns, master)->GetLabel(out.labels, 0, 0, noKey, 0);
    }
    return 1;
}

int CQDELAdminPointObjectNew::GetCategoryInfo(long limit, IdList* order, PtrList* labels, int reload, int mode,
                                              LUMCString& key, unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCategoryInfo");
    // The address of the parameter is enough for the limit because the fetch uses it only during
    // this call. A non-null pointer selects the request with a maximum.
    return FetchAndHandOut(LUMO_CATEGORY_FIELDS, FetchKind::kPlaces, &limit, m_nMaster,
                           {nullptr, order, nullptr, labels}, reload, mode, key, option);
}

int CQDELAdminPointObjectNew::GetCategoryInfo(IdList* order, PtrList* labels, int reload, int mode, LUMCString& key,
                                              unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCategoryInfo");
    return FetchAndHandOut(LUMO_CATEGORY_FIELDS, FetchKind::kPlaces, nullptr, m_nMaster,
                           {nullptr, order, nullptr, labels}, reload, mode, key, option);
}

int CQDELAdminPointObjectNew::GetCategoryInfo(IdList* ids, IdList* order, int reload, int mode, LUMCString& key,
                                              unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCategoryInfo");
    // This form returns the ids with their places and leaves out the labels, which still reach the
    // display columns when a fetch takes place.
    return FetchAndHandOut(LUMO_CATEGORY_FIELDS, FetchKind::kPlaces, nullptr, m_nMaster, {ids, order, nullptr, nullptr},
                           reload, mode, key, option);
}

int CQDELAdminPointObjectNew::GetCategoryInfo(long limit, IdList* ids, IdList* order, int reload, int mode,
                                              LUMCString& key, unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCategoryInfo");
    return FetchAndHandOut(LUMO_CATEGORY_FIELDS, FetchKind::kPlaces, &limit, m_nMaster, {ids, order, nullptr, nullptr},
                           reload, mode, key, option);
}

int CQDELAdminPointObjectNew::GetCondInfo(long limit, IdList* ids, WordList* flags, PtrList* labels, int reload,
                                          int mode, LUMCString& key, unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCondInfo");
    // The order output stays null: a condition call hands out flags, and a fresh condition fetch
    // leaves the places empty.
    return FetchAndHandOut(LUMO_CATEGORY_FIELDS, FetchKind::kConditions, &limit, m_nMaster,
                           {ids, nullptr, flags, labels}, reload, mode, key, option);
}

int CQDELAdminPointObjectNew::GetCondInfo(IdList* ids, WordList* flags, PtrList* labels, int reload, int mode,
                                          LUMCString& key, unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCondInfo");
    return FetchAndHandOut(LUMO_CATEGORY_FIELDS, FetchKind::kConditions, nullptr, m_nMaster,
                           {ids, nullptr, flags, labels}, reload, mode, key, option);
}

#undef LUMO_CATEGORY_FIELDS

// ---- MFC forms of the fetches: through the virtual table ---------------------------------------

int CQDELAdminPointObjectNew::GetCategoryInfo(long limit, CDWordArray* order, CPtrArray* labels, int reload, int mode,
                                              CString& key, unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCategoryInfo(MFC)");
    IdList engineOrder;
    PtrList engineLabels;
    LUMCString engineKey = MfcToLumc(key);
    // The engine lists are always passed, so order and labels are both gathered. The conversions
    // below run whatever the result, and the key is not converted back.
    const int result = GetCategoryInfo(limit, &engineOrder, &engineLabels, reload, mode, engineKey, option);
    LumcToMfc(engineOrder, order);
    LumcToMfc(engineLabels, labels);
    return result;
}

int CQDELAdminPointObjectNew::GetCondInfo(long limit, CDWordArray* ids, CWordArray* flags, CPtrArray* labels,
                                          int reload, int mode, CString& key, unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCondInfo(MFC)");
    IdList engineIds;
    WordList engineFlags;
    PtrList engineLabels;
    LUMCString engineKey = MfcToLumc(key);
    const int result = GetCondInfo(limit, &engineIds, &engineFlags, &engineLabels, reload, mode, engineKey, option);
    LumcToMfc(engineIds, ids);
    LumcToMfc(engineFlags, flags);
    LumcToMfc(engineLabels, labels);
    return result;
}

int CQDELAdminPointObjectNew::GetCondInfo(CDWordArray* ids, CWordArray* flags, CPtrArray* labels, int reload, int mode,
                                          CString& key, unsigned long option) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCondInfo(MFC)");
    IdList engineIds;
    WordList engineFlags;
    PtrList engineLabels;
    LUMCString engineKey = MfcToLumc(key);
    const int result = GetCondInfo(&engineIds, &engineFlags, &engineLabels, reload, mode, engineKey, option);
    LumcToMfc(engineIds, ids);
    LumcToMfc(engineFlags, flags);
    LumcToMfc(engineLabels, labels);
    return result;
}

// ---- Reading and replacing the state -------------------------------------------------------------

int CQDELAdminPointObjectNew::GetCategory(WordList* flags, IdList* order, IdList* ids, WordList* kinds,
                                          unsigned short* master) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCategory");
    // This reads the held state only and never asks the dictionary. Each list is copied as it
    // stands, so flags or order may be empty while ids are held; the returned count is that of the
    // ids.
    CopyInto(m_arrCondPos, flags);
    CopyInto(m_arrCatePos, order);
    CopyInto(m_arrCateID, ids);
    CopyInto(m_arrCateKind, kinds);
    if (master != nullptr)
        *master = m_nMaster;
    return m_arrCateID.GetSize();
}

int CQDELAdminPointObjectNew::GetCategory(CWordArray* flags, CDWordArray* order, CDWordArray* ids, CWordArray* kinds,
                                          unsigned short* master) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetCategory(MFC)");
    WordList engineFlags, engineKinds;
    IdList engineOrder, engineIds;
    const int result = GetCategory(&engineFlags, &engineOrder, &engineIds, &engineKinds, master);
    LumcToMfc(engineFlags, flags);
    LumcToMfc(engineOrder, order);
    LumcToMfc(engineIds, ids);
    LumcToMfc(engineKinds, kinds);
    return result;
}

int CQDELAdminPointObjectNew::SetCategory(WordList& flags, IdList& order, IdList& ids, WordList& kinds,
                                          unsigned short& master) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetCategory");
    // The lists are taken as given, with no check that their lengths agree; entry i of each should
    // describe the same category. Once ids are held, Fetch no longer asks the dictionary, so this
    // state stays until the ids are emptied.
    m_arrCondPos = flags;
    m_arrCatePos = order;
    m_arrCateID = ids;
    m_arrCateKind = kinds;
    m_nMaster = master;
    m_iSortAuto = 0;
    return m_arrCateID.GetSize();
}

int CQDELAdminPointObjectNew::SetCategory(CWordArray& flags, CDWordArray& order, CDWordArray& ids, CWordArray& kinds,
                                          unsigned short& master) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetCategory(MFC)");
    WordList engineFlags, engineKinds;
    IdList engineOrder, engineIds;
    // All four arrays are converted before the engine form is called, so the object is changed in
    // a single step.
    MfcToLumc(flags, &engineFlags);
    MfcToLumc(order, &engineOrder);
    MfcToLumc(ids, &engineIds);
    MfcToLumc(kinds, &engineKinds);
    return SetCategory(engineFlags, engineOrder, engineIds, engineKinds, master);
}

int CQDELAdminPointObjectNew::GetOrder(IdList* order) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetOrder");
    if (order != nullptr) {
        IdList places(m_arrCatePos); // the caller may hand in the object's own array
        // The places are inserted before what the list already holds, unlike GetCategory, which
        // replaces it: places {0, 1} and a list {9} give 0, 1, 9.
        order->InsertAt(0, &places);
    }
    return 1;
}

int CQDELAdminPointObjectNew::GetOrder(CDWordArray* order) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetOrder(MFC)");
    IdList engineOrder;
    const int result = GetOrder(&engineOrder);
    LumcToMfc(engineOrder, order);
    return result;
}

int CQDELAdminPointObjectNew::SetCategoryInfo(IdList& places) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetCategoryInfo");
    // Only the places are replaced; ids, kinds and flags stay, so the new list should follow the
    // order of the held ids. Setting places by hand turns automatic sorting off.
    m_arrCatePos = places;
    m_iSortAuto = 0;
    return 1;
}

int CQDELAdminPointObjectNew::SetCategoryInfo(CDWordArray& places) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetCategoryInfo(MFC)");
    // The qualified name runs the base class's version directly, without virtual dispatch.
    return CControlPoint::SetCategoryInfo(places);
}

void CQDELAdminPointObjectNew::SetCondInfo(WordList& flags) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetCondInfo");
    // Unlike SetCategoryInfo, this leaves m_iSortAuto alone, since the flags say nothing about
    // order.
    m_arrCondPos = flags;
}

void CQDELAdminPointObjectNew::SetCondInfo(CWordArray& flags) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetCondInfo(MFC)");
    CControlPoint::SetCondInfo(flags);
}

int CQDELAdminPointObjectNew::GetSortAuto() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::GetSortAuto");
    // Any nonzero value is reported as 1. It starts as 1, and SetCategory, SetCategoryInfo and a
    // drill-down set it to 0.
    return m_iSortAuto != 0 ? 1 : 0;
}

// ---- Places and flags from each other ------------------------------------------------------------

// A place hidden as 0xFFFFFFFE still counts as chosen.
void CQDELAdminPointObjectNew::CopyToCond() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CopyToCond");
    // Existing flags are never overwritten, so a condition already set by the caller survives.
    // Otherwise places {0, ZOV_HIDDEN_PLACE, 1} give flags 1, 0, 1.
    if (m_arrCatePos.GetSize() == 0 || m_arrCondPos.GetSize() != 0)
        return;
    for (int i = 0; i < m_arrCatePos.GetSize(); ++i)
        m_arrCondPos.Add(m_arrCatePos.GetAt(i) != ZOV_HIDDEN_PLACE ? 1 : 0);
}

void CQDELAdminPointObjectNew::CopyToCate() {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::CopyToCate");
    if (m_arrCondPos.GetSize() == 0 || m_arrCatePos.GetSize() != 0)
        return;
    // The counter advances only for chosen categories, so the places have no gaps: flags {1, 0, 1}
    // give 0, ZOV_HIDDEN_PLACE, 1. This is not a full inverse of CopyToCond, because flags carry
    // no order: places {2, 0, 1} become flags 1, 1, 1 and would come back as 0, 1, 2.
    unsigned long next = 0;
    for (int i = 0; i < m_arrCondPos.GetSize(); ++i)
        m_arrCatePos.Add(m_arrCondPos.GetAt(i) != 0 ? next++ : ZOV_HIDDEN_PLACE);
}

// ---- Drilling ------------------------------------------------------------------------------------

// One category, shown first and in the condition; a point of type 3 or 4 shows text2 in its master's
// column and text1 in the others, any other point text1 in its first column.
void CQDELAdminPointObjectNew::SetCategoryForDrilling(unsigned long id, LUMCString text1, LUMCString text2) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetCategoryForDrilling");
    // Without a display column there is nowhere to put the text, so the whole state stays as it
    // was.
    if (m_arrDispray.GetSize() == 0)
        return;
    // All four lists are emptied and given exactly one entry, which keeps them in step at index 0.
    m_arrCateID.RemoveAll();
    m_arrCatePos.RemoveAll();
    m_arrCateKind.RemoveAll();
    m_arrCondPos.RemoveAll();
    m_arrCateID.Add(id);
    m_arrCatePos.Add(0);
    m_arrCondPos.Add(1);
    m_arrCateKind.Add(1);
    // The category counts as fetched although nobody was asked. The held id also makes Fetch
    // return at once, so a later reload request does not overwrite the category or its text.
    m_nGetInfoFlag |= kCategoriesAsked;
    m_iSortAuto = 0;
    // The column gets a list of one text, matching the single category held.
    const auto relabel = [&](int index, const LUMCString& text) {
        TextList label;
        label.Add(text);
        ColumnAt(m_arrDispray, index)->SetLabel(label);
    };
    // With type 3, master 1 and three columns the labels become text1, text2, text1. If the master
    // matches no column index, every column shows text1.
    if (m_nType == 3 || m_nType == 4) {
        for (int i = 0; i < m_arrDispray.GetSize(); ++i)
            relabel(i, i == m_nMaster ? text2 : text1);
    } else {
        // Only the first column is relabelled here; further columns keep the labels they had.
        relabel(0, text1);
    }
}

void CQDELAdminPointObjectNew::SetCategoryForDrilling(unsigned long id, CString text1, CString text2) {
    LUMO_DUMP_SCOPE("CQDELAdminPointObjectNew:::SetCategoryForDrilling(MFC)");
    SetCategoryForDrilling(id, MfcToLumc(text1), MfcToLumc(text2));
}
