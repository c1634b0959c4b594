// CQDEIGetInfo's category lists: the categories of a control point or of an all-value column read
// through the dictionary's category list (open, one reading per display column, close), the
// categories of a time template, the time view of an old time code, and the split of a literal
// value list into categories.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code_page.h"
#include "lumcmfc_convert.h"
#include "name_fields.h"
#include "serveraccess/getinfo.h"

namespace lumi {
namespace {

using NumberList = CQDEIGetInfo::NumberList;
using StringList = CQDEIGetInfo::StringList;
using ValueLists = CQDEIGetInfo::CategoryValueLists;
using Flags = CQDEIGetInfo::CategoryFlags;
using Kinds = CQDEIGetInfo::TemplateKinds;

constexpr int32_t kLiteralMode = 5;
constexpr int32_t kAnyListMode = 0;   // what a mode of 11 to 14 that found no list is tried as
constexpr int32_t kRcNoList = 8;      // the open found no list of the mode
constexpr size_t kViewNameField = 80; // the second name of an all-value column
constexpr size_t kTemplateName = LUMVW_TEMPLATE_NAME_SIZE;

bool RetriedAsAnyList(int32_t mode) {
    return mode >= 11 && mode <= 14;
}
bool EmptyWithoutList(int32_t mode) {
    return mode >= 1 && mode <= 4;
}

// The flag of a category record's kind; 0 for a kind without one.
unsigned short KindFlag(uint32_t kind) {
    return kind == 0 ? 1 : (kind == 1 || kind == 2) ? 2 : 0;
}

StringList* ValueList(const ValueLists& lists, int j) {
    return static_cast<StringList*>(lists.GetAt(j));
}

// The outputs of one category read.
struct CategoryOutputs {
    NumberList* ids;
    ValueLists* valueLists;
    StringList* names;
    Flags* flags;

    void EmptyRecords() const {
        ids->RemoveAll();
        flags->RemoveAll();
        names->RemoveAll();
    }
    // Category k of the first display column; the lists grow to hold it.
    void SetRecord(int k, const DICCategoryRecord& r) const {
        if (ids->GetSize() <= k) {
            ids->SetSize(k + 1);
            flags->SetSize(k + 1);
            names->SetSize(k + 1);
        }
        ids->SetAt(k, r.category_id);
        if (const unsigned short flag = KindFlag(r.kind); flag != 0)
            flags->SetAt(k, flag);
        names->SetAt(k, LUMCString(""));
    }
};

// The display-column numbers as the open hands them over.
std::vector<uint32_t> PlainColumns(const NumberList& displayColumns) {
    std::vector<uint32_t> columns;
    for (int j = 0; j < displayColumns.GetSize(); ++j)
        columns.push_back(static_cast<uint32_t>(displayColumns.GetAt(j)));
    return columns;
}

// One category read. `open(answer, mode, listId, count)` calls the client's open with the caller's
// other inputs; the readings name `key` (the control point or the column).
template <class Open>
int ReadCategories(void* cv, CQDEDRegisterMessage* messages, const NumberList& displayColumns, int32_t mode,
                   const LUMCString& text, const CategoryOutputs& out, int32_t maximum, uint32_t key, Open&& open) {
    if (maximum <= 0)
        return CQDEIGetInfo::kMaximumNotPositive;
    out.EmptyRecords();
    if (mode == kLiteralMode) {
        CQDEIGetInfo().MakeCategory(text, out.ids, out.valueLists, out.names, out.flags);
        return out.ids->GetSize() != 0 ? CQDEIGetInfo::kCategoriesRead : CQDEIGetInfo::kCategoriesFailed;
    }
    // Every display column's texts go to its own list: one missing is refused before anything is sent,
    // as is a column id beyond the server's 32 bits.
    const int columns = displayColumns.GetSize();
    if (out.valueLists->GetSize() < columns || !IdsFit(displayColumns))
        return CQDEIGetInfo::kCategoriesFailed;
    for (int j = 0; j < columns; ++j)
        if (ValueList(*out.valueLists, j) == nullptr)
            return CQDEIGetInfo::kCategoriesFailed;

    uint32_t listId = 0;
    // The count word goes in as the maximum + 1 and comes back as the number of categories; a
    // retry takes what the failed open left in it.
    uint32_t count = static_cast<uint32_t>(maximum) + 1;
    Answer answer;
    for (;;) {
        answer.Reset();
        open(answer, mode, &listId, &count);
        if (answer.rcode == kRcNoList && RetriedAsAnyList(mode)) {
            mode = kAnyListMode;
            continue;
        }
        if (answer.rcode == kRcNoList && EmptyWithoutList(mode))
            return CQDEIGetInfo::kNoCategories;
        if (!answer.ok()) {
            RegisterFailure(messages, answer);
            return CQDEIGetInfo::kCategoriesFailed;
        }
        break;
    }
    const auto close = [&] {
        Answer closed;
        DICAPCloseCategory(Client(cv), &closed.rcode, listId, closed.msgId, closed.msgText);
        return closed.rcode == 0 || closed.rcode == kListEnd ? CQDEIGetInfo::kCategoriesRead
                                                             : CQDEIGetInfo::kCategoriesFailed;
    };
    // A count the server gives as a negative long is no category at all.
    const auto found = static_cast<int32_t>(count);
    if (found <= 0) {
        close();
        return CQDEIGetInfo::kNoCategories;
    }
    if (found > maximum) {
        close();
        return CQDEIGetInfo::kCategoriesOverMaximum;
    }
    for (int j = 0; j < columns; ++j)
        ValueList(*out.valueLists, j)->SetSize(found);
    out.ids->SetSize(found);
    out.flags->SetSize(found);
    out.names->SetSize(found);

    bool readingFailed = false;
    for (int j = 0; j < columns; ++j) {
        StringList* texts = ValueList(*out.valueLists, j);
        const auto column = static_cast<uint32_t>(displayColumns.GetAt(j));
        void* position = nullptr;
        DICCategoryRecord record{};
        for (int k = 0;; ++k) {
            answer.Reset();
            DICAPGetCategory(Client(cv), &answer.rcode, kListReadNext, &position, listId, key, column, &record,
                             answer.msgId, answer.msgText);
            if (!answer.ok())
                break;
            texts->SetAtGrow(k, LUMCString(record.text));
            if (j == 0)
                out.SetRecord(k, record);
        }
        if (answer.rcode != kListEnd) {
            RegisterFailure(messages, answer);
            out.EmptyRecords();
            readingFailed = true;
        }
        if (position != nullptr) { // a reading the client still holds is given back
            Answer ended;
            DICAPGetCategory(Client(cv), &ended.rcode, kListClose, &position, listId, key, column, &record, ended.msgId,
                             ended.msgText);
        }
    }
    // Emptied records are no categories read, whatever the close answers.
    const int closed = close();
    return readingFailed ? CQDEIGetInfo::kCategoriesFailed : closed;
}

// The eight outputs of the MFC form in engine lists, one text list per display column.
struct EngineCategories {
    NumberList ids;
    StringList names;
    Flags flags;
    std::vector<StringList> columns;
    ValueLists valueLists;

    explicit EngineCategories(const CPtrArray& mfcLists) : columns(static_cast<size_t>(mfcLists.GetSize())) {
        for (int j = 0; j < mfcLists.GetSize(); ++j) {
            auto* texts = static_cast<CStringArray*>(mfcLists.GetAt(j));
            if (texts != nullptr)
                MfcToLumc(*texts, &columns[static_cast<size_t>(j)]);
            valueLists.Add(texts != nullptr ? &columns[static_cast<size_t>(j)] : nullptr);
        }
    }
    void CopyBack(CDWordArray* mfcIds, CPtrArray* mfcLists, CStringArray* mfcNames, CWordArray* mfcFlags) const {
        LumcToMfc(ids, mfcIds);
        LumcToMfc(names, mfcNames);
        LumcToMfc(flags, mfcFlags);
        for (int j = 0; j < mfcLists->GetSize(); ++j)
            if (auto* texts = static_cast<CStringArray*>(mfcLists->GetAt(j)); texts != nullptr)
                LumcToMfc(columns[static_cast<size_t>(j)], texts);
    }
};

} // namespace
} // namespace lumi

using namespace lumi;

int CQDEIGetInfo::GetCateInfo(void* cv, CQDEDRegisterMessage* messages, const NumberList& displayColumns,
                              uint32_t controlPoint, int32_t mode, int32_t option, const LUMCString& text,
                              NumberList* ids, CategoryValueLists* valueLists, StringList* names,
                              CategoryFlags* flags) {
    return GetCateInfo(cv, messages, displayColumns, controlPoint, mode, option, text, ids, valueLists, names, flags,
                       kCategoryMaximum);
}

int CQDEIGetInfo::GetCateInfo(void* cv, CQDEDRegisterMessage* messages, const NumberList& displayColumns,
                              uint32_t controlPoint, int32_t mode, int32_t option, const LUMCString& text,
                              NumberList* ids, CategoryValueLists* valueLists, StringList* names, CategoryFlags* flags,
                              int32_t maximum) {
    std::vector<uint32_t> columns = PlainColumns(displayColumns);
    return ReadCategories(cv, messages, displayColumns, mode, text, {ids, valueLists, names, flags}, maximum,
                          controlPoint, [&](Answer& a, int32_t m, uint32_t* listId, uint32_t* count) {
                              DICAPOpenCategory(Client(cv), &a.rcode, listId, controlPoint,
                                                static_cast<int32_t>(columns.size()), columns.data(), m, option,
                                                text.GetLength(), text, count, a.msgId, a.msgText);
                          });
}

int CQDEIGetInfo::GetCateInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, const NumberList& displayColumns,
                                          uint32_t columnNumber, const char* qualifiedTable, const char* secondName,
                                          int32_t mode, int32_t option, LUMCString text, NumberList* ids,
                                          CategoryValueLists* valueLists, StringList* names, CategoryFlags* flags) {
    return GetCateInfoDataAllValue(cv, messages, displayColumns, columnNumber, qualifiedTable, secondName, mode, option,
                                   text, ids, valueLists, names, flags, kCategoryMaximum);
}

int CQDEIGetInfo::GetCateInfoDataAllValue(void* cv, CQDEDRegisterMessage* messages, const NumberList& displayColumns,
                                          uint32_t columnNumber, const char* qualifiedTable, const char* secondName,
                                          int32_t mode, int32_t option, LUMCString text, NumberList* ids,
                                          CategoryValueLists* valueLists, StringList* names, CategoryFlags* flags,
                                          int32_t maximum) {
    QualifiedTable table;
    if (maximum > 0 && mode != kLiteralMode &&
        (!SplitFitting(qualifiedTable, &table) || !TextFits(secondName, kViewNameField)))
        return kCategoriesFailed;
    std::vector<uint32_t> columns = PlainColumns(displayColumns);
    return ReadCategories(cv, messages, displayColumns, mode, text, {ids, valueLists, names, flags}, maximum,
                          columnNumber, [&](Answer& a, int32_t m, uint32_t* listId, uint32_t* count) {
                              DICAPOpenColViewCategory(Client(cv), &a.rcode, listId, static_cast<int32_t>(columnNumber),
                                                       table.schema.c_str(), table.table.c_str(), secondName,
                                                       static_cast<int32_t>(columns.size()), columns.data(), m, option,
                                                       text.GetLength(), text, count, a.msgId, a.msgText);
                          });
}

int CQDEIGetInfo::GetCategoryTimeTemplate(void* cv, CQDEDRegisterMessage* messages, int32_t first, int32_t second,
                                          NumberList* ids, StringList* names, TemplateKinds* kinds) {
    ids->RemoveAll();
    names->RemoveAll();
    kinds->RemoveAll();
    uint32_t job = 0, done = 0;
    void* answerWord = nullptr;
    Answer answer;
    // The client looks at the answer once per call. The transport bounds the wait: once the answer
    // is QD_ANSWER_TIMEOUT late it gives the path up, and the call fails with the lost connection,
    // so nothing given up here stays queued to hold up the next request.
    for (;;) {
        uint32_t id = 0;
        char name[kTemplateName] = {};
        uint32_t v[LUMVW_TEMPLATE_VALUES] = {};
        answer.Reset();
        // The client takes the template's numbers the other way round.
        DICAPReadTemplateCategory(Client(cv), &answer.rcode, &job, &done, &answerWord, static_cast<uint32_t>(second),
                                  static_cast<uint32_t>(first), &id, name, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                                  &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16],
                                  &v[17], &v[18], &v[19], &v[20], answer.msgId, answer.msgText);
        if (!answer.ok())
            break;
        if (done == 0) // sent, or the answer is not in yet
            continue;
        ids->Add(id);
        names->Add(LUMCString(name));
        const uint32_t kind = v[4]; // value 5, the period unit
        if (kind <= 4 || kind == 7)
            kinds->Add(kind);
    }
    if (answer.rcode == kListEnd)
        return 1;
    RegisterFailure(messages, answer);
    return 0;
}

int CQDEIGetInfo::GetViewIDTimeFromOld(void* cv, CQDEDRegisterMessage* messages, uint32_t oldViewId, uint32_t oldCode,
                                       uint32_t* viewId, uint32_t* second) {
    uint32_t view = 0, other = 0;
    return OneRequest(
        messages,
        [&](Answer& a) {
            DICAPGetViewIDTimefromOld(Client(cv), &a.rcode, oldViewId, oldCode, &view, &other, a.msgId, a.msgText);
        },
        [&] {
            *viewId = view;
            *second = other;
        });
}

int CQDEIGetInfo::MakeCategory(const LUMCString& text, NumberList* ids, CategoryValueLists* valueLists,
                               StringList* names, CategoryFlags* flags) {
    const int length = text.GetLength();
    if (length == 0 || valueLists->GetSize() == 0 || ValueList(*valueLists, 0) == nullptr)
        return 1;
    const char* bytes = text;
    const uint32_t codePage = qv::platform::GetACP();
    int k = 0;
    const auto piece = [&](size_t from, size_t to) {
        if (to == from)
            return; // two commas in a row, or one at an end
        // A literal value is its own label in every display column, so any master shows it.
        const LUMCString value(std::string(bytes + from, to - from).c_str());
        for (int j = 0; j < valueLists->GetSize(); ++j)
            if (StringList* values = ValueList(*valueLists, j))
                values->SetAtGrow(k, value);
        ids->SetAtGrow(k, static_cast<unsigned long>(k));
        flags->SetAtGrow(k, 1);
        names->SetAtGrow(k, LUMCString(""));
        ++k;
    };
    const auto size = static_cast<size_t>(length);
    size_t start = 0;
    for (size_t at = 0; at < size;) {
        if (bytes[at] == ',') {
            piece(start, at);
            start = ++at;
            continue;
        }
        at += qv::platform::NextCharA(codePage, bytes + at, size - at);
    }
    piece(start, size);
    return 0;
}

// ---- The same with MFC types --------------------------------------------------------------------

int CQDEIGetInfo::GetCateInfo(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& displayColumns,
                              uint32_t controlPoint, int32_t mode, int32_t option, const CString& text,
                              CDWordArray* ids, CPtrArray* valueLists, CStringArray* names, CWordArray* flags) {
    ids->RemoveAll();
    names->RemoveAll();
    flags->RemoveAll();
    for (int j = 0; j < valueLists->GetSize(); ++j)
        if (auto* texts = static_cast<CStringArray*>(valueLists->GetAt(j)); texts != nullptr)
            texts->RemoveAll();
    NumberList columns;
    MfcToLumc(displayColumns, &columns);
    EngineCategories engine(*valueLists);
    const int result = GetCateInfo(cv, messages, columns, controlPoint, mode, option, MfcToLumc(text), &engine.ids,
                                   &engine.valueLists, &engine.names, &engine.flags, kCategoryMaximum);
    if (result == kCategoriesRead)
        engine.CopyBack(ids, valueLists, names, flags);
    return result;
}

int CQDEIGetInfo::GetCategoryTimeTemplate(void* cv, CQDEDRegisterMessage* messages, int32_t first, int32_t second,
                                          CDWordArray* ids, CStringArray* names, CUIntArray* kinds) {
    ids->RemoveAll();
    names->RemoveAll();
    kinds->RemoveAll();
    NumberList engineIds;
    StringList engineNames;
    TemplateKinds engineKinds;
    const int result = GetCategoryTimeTemplate(cv, messages, first, second, &engineIds, &engineNames, &engineKinds);
    CopyOnSuccess(result, engineIds, ids);
    CopyOnSuccess(result, engineNames, names);
    CopyOnSuccess(result, engineKinds, kinds);
    return result;
}
