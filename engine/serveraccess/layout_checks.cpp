// The checks the report layout runs before a query: the server's evaluation of a table's control
// points (CQDEICheckCol::CheckCol) and whether control points and data items still exist
// (CQDEIGetInfo::CheckAdminPoint, CheckDataPoint). Each sends its list in one request as an array
// of fixed records that the dictionary client fills with the server's answers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access_frame.h"
#include "code_page.h"
#include "lumcmfc_convert.h"
#include "name_fields.h"
#include "serveraccess/checkcol.h"
#include "serveraccess/getinfo.h"

namespace lumi {
namespace {

// At most Size - 1 bytes of `text` into the zeroed field `field`: the fields of the check records
// take names cut to their width, at the last whole character.
template <size_t Size> void CutInto(char (&field)[Size], const char* text) {
    if (text == nullptr)
        return;
    const std::string_view whole(text, strnlen(text, Size));
    std::memcpy(field, text, qv::platform::CharBoundaryPrefix(qv::platform::GetACP(), whole, Size - 1));
}

template <class... Lists> void EmptyAll(Lists*... lists) {
    (lists->RemoveAll(), ...);
}

// What a control point's existence check stores for the server's answer.
unsigned long PointExistence(uint32_t result) {
    return result >= 1 && result <= 3 ? result : 2;
}
bool KnownItemResult(uint32_t result) {
    return result >= 1 && result <= 3;
}

} // namespace
} // namespace lumi

using namespace lumi;

// ---- the evaluation of a table's control points -------------------------------------------------

int CQDEICheckCol::CheckCol(void* cv, CQDEDRegisterMessage* messages, const IdList& pointIds, const StringList& names,
                            const char* qualifiedTable, FlagList* verdicts, IdList* values, StringList* firstTexts,
                            StringList* secondTexts, IdList* numbers, StringList* thirdTexts) {
    EmptyAll(verdicts, values, firstTexts, secondTexts, numbers, thirdTexts);
    const int count = pointIds.GetSize();
    QualifiedTable table;
    if (!ListsCover(count, names) || !SplitFitting(qualifiedTable, &table) || !IdsFit(pointIds))
        return 0;
    if (count == 0)
        return 1;

    // Each position refers to the first position holding the same id and name; the first
    // occurrences give the records, in input order.
    std::vector<int> firstOf(static_cast<size_t>(count));
    std::map<std::pair<unsigned long, std::string>, int> seen;
    std::vector<DICSegColEvalExItem> records;
    for (int i = 0; i < count; ++i) {
        const char* name = names.GetAt(i);
        const auto [at, inserted] = seen.try_emplace({pointIds.GetAt(i), std::string(name)}, i);
        firstOf[static_cast<size_t>(i)] = at->second;
        if (!inserted)
            continue;
        DICSegColEvalExItem record;
        std::memset(&record, 0, sizeof record);
        record.item.segcolId = static_cast<uint32_t>(pointIds.GetAt(i));
        CutInto(record.item.relativeName, name);
        records.push_back(record);
    }

    Answer answer;
    DICAPEvalSegColEx(Client(cv), &answer.rcode, table.schema.c_str(), table.table.c_str(),
                      static_cast<int32_t>(records.size()), records.data(), answer.msgId, answer.msgText);
    if (!answer.ok()) {
        RegisterFailure(messages, answer);
        return 0;
    }
    // The verdict goes in as the server sends it, so that the six lists stay parallel with the
    // input and a repeated pair copies from its own first occurrence.
    size_t next = 0;
    for (int i = 0; i < count; ++i) {
        const int first = firstOf[static_cast<size_t>(i)];
        if (first == i) {
            const DICSegColEvalExItem& r = records[next++];
            verdicts->Add(r.item.result1);
            values->Add(r.item.result2);
            firstTexts->Add(LUMCString(r.text1));
            secondTexts->Add(LUMCString(r.text2));
            numbers->Add(r.number);
            thirdTexts->Add(LUMCString(r.text3));
            continue;
        }
        verdicts->Add(verdicts->GetAt(first));
        values->Add(values->GetAt(first));
        firstTexts->Add(LUMCString(firstTexts->GetAt(first)));
        secondTexts->Add(LUMCString(secondTexts->GetAt(first)));
        numbers->Add(numbers->GetAt(first));
        thirdTexts->Add(LUMCString(thirdTexts->GetAt(first)));
    }
    return 1;
}

int CQDEICheckCol::CheckCol(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& pointIds,
                            const CStringArray& names, const char* qualifiedTable, CUIntArray* verdicts,
                            CDWordArray* values, CStringArray* firstTexts, CStringArray* secondTexts,
                            CDWordArray* numbers, CStringArray* thirdTexts) {
    EmptyAll(verdicts, values, firstTexts, secondTexts, numbers, thirdTexts);
    IdList ids, engineValues, engineNumbers;
    StringList engineNames, first, second, third;
    FlagList engineVerdicts;
    MfcToLumc(pointIds, &ids);
    MfcToLumc(names, &engineNames);
    const int result = CheckCol(cv, messages, ids, engineNames, qualifiedTable, &engineVerdicts, &engineValues, &first,
                                &second, &engineNumbers, &third);
    CopyOnSuccess(result, engineVerdicts, verdicts);
    CopyOnSuccess(result, engineValues, values);
    CopyOnSuccess(result, first, firstTexts);
    CopyOnSuccess(result, second, secondTexts);
    CopyOnSuccess(result, engineNumbers, numbers);
    CopyOnSuccess(result, third, thirdTexts);
    return result;
}

// ---- existence of control points and data items ---------------------------------------------------

int CQDEIGetInfo::CheckAdminPoint(void* cv, CQDEDRegisterMessage* messages, const NumberList& pointIds,
                                  const char* qualifiedTable, const StringList& names, const NumberList& kinds,
                                  NumberList* results) {
    const int count = pointIds.GetSize();
    QualifiedTable table;
    if (count == 0 || !ListsCover(count, names, kinds) || !SplitFitting(qualifiedTable, &table) || !IdsFit(pointIds) ||
        !IdsFit(kinds))
        return 0;
    std::vector<DICSegColCheckItem> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        DICSegColCheckItem& r = records[static_cast<size_t>(i)];
        std::memset(&r, 0, sizeof r);
        r.segcolId = static_cast<uint32_t>(pointIds.GetAt(i));
        r.number = static_cast<uint32_t>(kinds.GetAt(i));
        CutInto(r.relativeName, names.GetAt(i));
    }
    return OneRequest(
        messages,
        [&](Answer& a) {
            DICAPCheckSegCol(Client(cv), &a.rcode, table.schema.c_str(), table.table.c_str(), count, records.data(),
                             a.msgId, a.msgText);
        },
        [&] {
            for (const DICSegColCheckItem& r : records)
                results->Add(PointExistence(r.result));
        });
}

int CQDEIGetInfo::CheckDataPoint(void* cv, CQDEDRegisterMessage* messages, const StringList& qualifiedTables,
                                 const StringList& itemNames, NumberList* results) {
    const int count = qualifiedTables.GetSize();
    if (count == 0 || !ListsCover(count, itemNames))
        return 0;
    std::vector<DICSumObjCheckItem> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        DICSumObjCheckItem& r = records[static_cast<size_t>(i)];
        std::memset(&r, 0, sizeof r);
        const QualifiedTable parts = SplitQualifiedTable(qualifiedTables.GetAt(i));
        CutInto(r.key.schemaName, parts.schema.c_str());
        CutInto(r.key.tableName, parts.table.c_str());
        CutInto(r.key.name, itemNames.GetAt(i));
    }
    return OneRequest(
        messages,
        [&](Answer& a) { DICAPCheckSumObj(Client(cv), &a.rcode, "", "", count, records.data(), a.msgId, a.msgText); },
        [&] {
            for (const DICSumObjCheckItem& r : records)
                if (KnownItemResult(r.result))
                    results->Add(r.result);
        });
}
