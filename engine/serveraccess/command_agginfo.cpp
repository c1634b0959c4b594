// CQDEICommand's aggregation-information block (open, end, free, prepare; kinds, closing time, date
// aggregation, record date, result columns, key, subtotals) and CQDEICommandMerge's merge block.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "lumcmfc_convert.h"
#include "name_fields.h"
#include "serveraccess/command.h"
#include "server_version.h"

namespace lumi {
namespace {

// SetKeyID looks its keyKind up here and refuses a kind that is missing before it builds a
// request. The accepted values are not one range: 4 and 98 pass, while 5 and 97 are refused.
constexpr int32_t kKeyKinds[] = {1, 2, 3, 4, 98, 99};

// Subtotal kind -> the flag the server is sent.
struct SubTotalKind {
    unsigned int kind;
    int32_t flag;
};
// SetSubTotalInfo uses this table both to check a kind and to translate it, so a kind added here
// is accepted and given its flag in one step. Kind 1 travels as 0 and kind 2 as 1.
constexpr SubTotalKind kSubTotalKinds[] = {{1, 0}, {2, 1}};

// The result points into the constant table, so it stays valid and must not be freed. A kind
// outside the table gives nullptr, which a caller has to rule out before reading the flag.
const SubTotalKind* SubTotalKindOf(unsigned int kind) {
    for (const SubTotalKind& k : kSubTotalKinds)
        if (k.kind == kind)
            return &k;
    return nullptr;
}

// The result-column record's text fields, in bytes with the NUL.
constexpr size_t kColumnNameField = sizeof(DICResultColRecord{}.columnName);
constexpr size_t kColumnTextField = sizeof(DICResultColRecord{}.text);
constexpr size_t kColumnLabelField = sizeof(DICResultColRecord{}.name);
// With the two 32-bit numbers these widths make a record of 40 + 4 + 68 + 40 + 4 = 156 bytes. A
// changed field width stops the build here instead of changing what is accepted and sent.
static_assert(kColumnNameField == 40 && kColumnTextField == 68 && kColumnLabelField == 40);

// Copies the characters without their NUL and checks no width. The caller must have tested the
// length and must pass a zeroed field: a text of 39 characters fills bytes 0 to 38 of a 40-byte
// field, and byte 39 has to be 0 already.
void CopyField(char* field, const LUMCString& text) {
    std::memcpy(field, static_cast<const char*>(text), static_cast<size_t>(text.GetLength()));
}

// The records of the result columns; false (nothing to send) without columns, with a list shorter
// than the first, or with a name or text longer than its field.
bool ResultColumns(const LUMCString& schemaName, const LUMCString& tableName, const CQDEICommand::TextList& firstTexts, const CQDEICommand::NumberList& firstNumbers,
                   const CQDEICommand::TextList& secondTexts, const CQDEICommand::TextList& thirdTexts,
                   const CQDEICommand::NumberList& secondNumbers, std::vector<DICResultColRecord>* records) {
    // The first list sets the row count. The loop reads just the first n entries of the other
    // lists.
    const int n = firstTexts.GetSize();
    if (n == 0 || !AllFit(kNameField, schemaName, tableName) || !ListsCover(n, firstNumbers, secondTexts, thirdTexts, secondNumbers))
        return false;
    // Fresh zeroed records supply the terminators that CopyField leaves out. Reusing old records
    // here would leave the tail of a longer earlier text behind a shorter one.
    records->assign(static_cast<size_t>(n), DICResultColRecord{});
    for (int i = 0; i < n; ++i) {
        const LUMCString& first = firstTexts.GetAt(i);
        const LUMCString& second = secondTexts.GetAt(i);
        const LUMCString& third = thirdTexts.GetAt(i);
        // Tested row by row, so a text too long in a later row returns false with the earlier rows
        // already filled in. The callers drop the vector in that case and send none of it.
        if (!AllFit(kColumnNameField, first) || !AllFit(kColumnTextField, second) ||
            !AllFit(kColumnLabelField, third))
            return false;
        DICResultColRecord& r = (*records)[static_cast<size_t>(i)];
        CopyField(r.columnName, first);
        // The cast keeps the bit pattern: 0xFFFFFFFF becomes -1 and travels as the same four
        // bytes.
        r.kind = static_cast<int32_t>(firstNumbers.GetAt(i));
        CopyField(r.text, second);
        CopyField(r.name, third);
        r.value = static_cast<int32_t>(secondNumbers.GetAt(i));
    }
    return true;
}

// Widening through an unsigned type keeps a handle above INT32_MAX as it is: 0x9ABCDEF0 gets
// zeros, not sign bits, in the upper half of a 64-bit pointer. Handle 0 becomes a null pointer.
void* HandlePointer(uint32_t handle) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
}

} // namespace
} // namespace lumi

using namespace lumi;

// ---- Object management ---------------------------------------------------------------------------

CQDEICommand::CQDEICommand() = default;
// Only the number is copied, so both objects then name the same block on the server. Freeing it
// through one of them leaves the other holding the old handle.
CQDEICommand::CQDEICommand(const CQDEICommand& other) : m_aggInfo(other.m_aggInfo) {}
CQDEICommand& CQDEICommand::operator=(const CQDEICommand& other) {
    m_aggInfo = other.m_aggInfo;
    return *this;
}
// Destruction forgets the handle and sends nothing; there is no connection at hand to send with.
// Whoever owns the block must call FreeAggInfo first.
CQDEICommand::~CQDEICommand() {
    m_aggInfo = 0;
}

// The pointer is the server's handle in pointer form. It refers to no memory of this process and
// must not be dereferenced.
void* CQDEICommand::GetCommandPtr() {
    return HandlePointer(m_aggInfo);
}

// ---- The aggregation-information block -----------------------------------------------------------

int CQDEICommand::BeginAggInfo(void* cv, CQDEDRegisterMessage* messages) {
    int32_t handle = Handle();
    return OneRequest(
        messages, [&](Answer& a) { DICAPBeginAggInfo(Client(cv), &a.rcode, &handle, a.msgId, a.msgText); },
        [&] { m_aggInfo = static_cast<uint32_t>(handle); });
}

// Sends the request whatever the handle is, so a block must be open. The handle is kept
// afterwards, because the prepare calls and the free still need it.
int CQDEICommand::EndAggInfo(void* cv, CQDEDRegisterMessage* messages) {
    return Requests(messages,
                    [&](Answer& a) { DICAPEndAggInfo(Client(cv), &a.rcode, Handle(), a.msgId, a.msgText); });
}

int CQDEICommand::FreeAggInfo(void* cv, CQDEDRegisterMessage* messages) {
    // No block counts as success, so cleanup code may call this before an open or a second time
    // after a free.
    if (m_aggInfo == 0)
        return 1;
    // The server may give the freed handle to the session's next block: it is not kept.
    return OneRequest(
        messages, [&](Answer& a) { DICAPFreeAggInfo(Client(cv), &a.rcode, Handle(), a.msgId, a.msgText); },
        [&] { m_aggInfo = 0; });
}

// Without a block this returns 1 and sends nothing, so a result of 1 alone does not prove that the
// server prepared anything.
int CQDEICommand::PrepareMergetAgg(void* cv, CQDEDRegisterMessage* messages) {
    if (m_aggInfo == 0)
        return 1;
    return Requests(messages,
                    [&](Answer& a) { DICAPPrepareMergeAgg(Client(cv), &a.rcode, Handle(), a.msgId, a.msgText); });
}

int CQDEICommand::PreparePostAgg(void* cv, CQDEDRegisterMessage* messages) {
    if (m_aggInfo == 0)
        return 1;
    return Requests(messages,
                    [&](Answer& a) { DICAPPreparePostAgg(Client(cv), &a.rcode, Handle(), a.msgId, a.msgText); });
}

// The first two arguments are inverted on their way out and the third is not: (0, 5, 3) sends 1
// and 0 for the first two and 1 for the third.
int CQDEICommand::SetAggKind(void* cv, CQDEDRegisterMessage* messages, int first, int second, int third) {
    bool newer = false;
    if (!PassGate(cv, messages, Gate::kAggKindAndSubTotal, &newer))
        return 0; // not reached: this gate counts an unreadable version as 0
    // An older server gets no request, and the caller sees the same 1 as after an accepted one.
    if (!newer)
        return 1;
    return Requests(messages, [&](Answer& a) {
        DICAPSetAggKind(Client(cv), &a.rcode, Handle(), first == 0 ? 1 : 0, second == 0 ? 1 : 0, 0, 0,
                        third != 0 ? 1 : 0, 0, 0, a.msgId, a.msgText);
    });
}

int CQDEICommand::SetCloseTime(void* cv, CQDEDRegisterMessage* messages, int32_t segcolId,
                               const LUMCString& relativeName, DICCloseTimeInfo closeTime) {
    return Requests(messages, [&](Answer& a) {
        DICAPSetCloseTime(Client(cv), &a.rcode, Handle(), segcolId, relativeName, closeTime, a.msgId, a.msgText);
    });
}

int CQDEICommand::SetDateAggInfo(void* cv, CQDEDRegisterMessage* messages, const IdList& firstValues,
                                 const IdList& secondValues) {
    const int n = firstValues.GetSize();
    // The lists are checked before the version is asked for, so bad input causes no traffic at
    // all. IdsFit comes before the narrowing to 32 bits in the request below.
    if (!ListsCover(n, secondValues) || !IdsFit(firstValues))
        return 0;
    bool newer = false;
    // Unlike the gate for kinds and subtotals, this one can fail: when the version cannot be read
    // the call returns 0.
    if (!PassGate(cv, messages, Gate::kDateAggInfo, &newer))
        return 0;
    if (!newer)
        return 1;
    // Sends one request per pair and stops at the first refusal. Pairs accepted before it are not
    // taken back here.
    return EachRequest(messages, n, [&](int i, Answer& a) {
        DICAPSetDateAggInfo(Client(cv), &a.rcode, Handle(), static_cast<int32_t>(firstValues.GetAt(i)),
                            static_cast<int32_t>(secondValues.GetAt(i)), a.msgId, a.msgText);
    });
}

int CQDEICommand::SetAggRecordDateInfo(void* cv, CQDEDRegisterMessage* messages, const char* qualifiedTable,
                                       const char* relativeName, const uint32_t& segcolId,
                                       const DICDateInfo& recordDate) {
    QualifiedTable names; // split on a copy: the caller's text stays as it is
    // A schema name of 40 characters or a relative name of 80 leaves no room for the NUL, so the
    // call returns 0 without a request or a message.
    if (!SplitFitting(qualifiedTable, &names) || !TextFits(relativeName, kRelativeNameField))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetSegColBaseDate(Client(cv), &a.rcode, Handle(), names.schema.c_str(), names.table.c_str(),
                               static_cast<int32_t>(segcolId), relativeName, &recordDate, a.msgId, a.msgText);
    });
}

// This form sends no handle, so the request itself does not name the open block; SetResultColInfoX
// sends the same names and records with the handle in front.
int CQDEICommand::SetResultColInfo(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                                   const LUMCString& tableName, const TextList& firstTexts,
                                   const NumberList& firstNumbers, const TextList& secondTexts,
                                   const TextList& thirdTexts, const NumberList& secondNumbers) {
    std::vector<DICResultColRecord> records;
    if (!ResultColumns(schemaName, tableName, firstTexts, firstNumbers, secondTexts, thirdTexts, secondNumbers,
                       &records))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetResultColInfo(Client(cv), &a.rcode, schemaName, tableName, static_cast<int32_t>(records.size()),
                              records.data(), a.msgId, a.msgText);
    });
}

int CQDEICommand::SetResultColInfoX(void* cv, CQDEDRegisterMessage* messages, const LUMCString& schemaName,
                                    const LUMCString& tableName, const TextList& firstTexts,
                                    const NumberList& firstNumbers, const TextList& secondTexts,
                                    const TextList& thirdTexts, const NumberList& secondNumbers) {
    std::vector<DICResultColRecord> records;
    if (!ResultColumns(schemaName, tableName, firstTexts, firstNumbers, secondTexts, thirdTexts, secondNumbers,
                       &records))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetResultColInfoX(Client(cv), &a.rcode, Handle(), schemaName, tableName,
                               static_cast<int32_t>(records.size()), records.data(), a.msgId, a.msgText);
    });
}

namespace {

// The MFC forms of the result-column lists in the engine's types.
struct EngineColumns {
    CQDEICommand::TextList firstTexts, secondTexts, thirdTexts;
    CQDEICommand::NumberList firstNumbers, secondNumbers;
    EngineColumns(const CStringArray& first, const CUIntArray& firstNums, const CStringArray& second,
                  const CStringArray& third, const CUIntArray& secondNums) {
        MfcToLumc(first, &firstTexts);
        MfcToLumc(firstNums, &firstNumbers);
        MfcToLumc(second, &secondTexts);
        MfcToLumc(third, &thirdTexts);
        MfcToLumc(secondNums, &secondNumbers);
    }
};

} // namespace

int CQDEICommand::SetResultColInfo(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                                   const CString& tableName, const CStringArray& firstTexts,
                                   const CUIntArray& firstNumbers, const CStringArray& secondTexts,
                                   const CStringArray& thirdTexts, const CUIntArray& secondNumbers) {
    const EngineColumns c(firstTexts, firstNumbers, secondTexts, thirdTexts, secondNumbers);
    // The converted names and lists select the engine overload, so this does not call itself.
    return SetResultColInfo(cv, messages, MfcToLumc(schemaName), MfcToLumc(tableName), c.firstTexts, c.firstNumbers,
                            c.secondTexts, c.thirdTexts, c.secondNumbers);
}

int CQDEICommand::SetResultColInfoX(void* cv, CQDEDRegisterMessage* messages, const CString& schemaName,
                                    const CString& tableName, const CStringArray& firstTexts,
                                    const CUIntArray& firstNumbers, const CStringArray& secondTexts,
                                    const CStringArray& thirdTexts, const CUIntArray& secondNumbers) {
    const EngineColumns c(firstTexts, firstNumbers, secondTexts, thirdTexts, secondNumbers);
    return SetResultColInfoX(cv, messages, MfcToLumc(schemaName), MfcToLumc(tableName), c.firstTexts,
                             c.firstNumbers, c.secondTexts, c.thirdTexts, c.secondNumbers);
}

int CQDEICommand::SetKeyID(void* cv, CQDEDRegisterMessage* messages, int32_t keyId, int32_t keyKind) {
    if (std::find(std::begin(kKeyKinds), std::end(kKeyKinds), keyKind) == std::end(kKeyKinds))
        return 0;
    return Requests(messages, [&](Answer& a) {
        DICAPSetKeyID(Client(cv), &a.rcode, Handle(), keyId, keyKind, a.msgId, a.msgText);
    });
}

int CQDEICommand::SetSubTotalInfo(void* cv, CQDEDRegisterMessage* messages, const IdList& segcolIds,
                                  const TextList& texts, const NumberList& kinds) {
    const int n = segcolIds.GetSize();
    if (!ListsCover(n, texts, kinds) || !IdsFit(segcolIds))
        return 0;
    // Every kind is checked before the first row is sent: kinds {1, 3} refuse the whole call
    // instead of sending row one. This also makes the unchecked table lookup in the request below
    // valid.
    for (int i = 0; i < n; ++i)
        if (SubTotalKindOf(kinds.GetAt(i)) == nullptr)
            return 0;
    bool newer = false;
    if (!PassGate(cv, messages, Gate::kAggKindAndSubTotal, &newer))
        return 0; // not reached: this gate counts an unreadable version as 0
    if (!newer)
        return 1;
    return EachRequest(messages, n, [&](int i, Answer& a) {
        DICAPSetSubTotalInfo(Client(cv), &a.rcode, Handle(), static_cast<int32_t>(segcolIds.GetAt(i)),
                             texts.GetAt(i), SubTotalKindOf(kinds.GetAt(i))->flag, a.msgId, a.msgText);
    });
}

int CQDEICommand::SetSubTotalInfo(void* cv, CQDEDRegisterMessage* messages, const CDWordArray& segcolIds,
                                  const CStringArray& texts, const CUIntArray& kinds) {
    IdList ids;
    TextList engineTexts;
    NumberList engineKinds;
    MfcToLumc(segcolIds, &ids);
    MfcToLumc(texts, &engineTexts);
    MfcToLumc(kinds, &engineKinds);
    return SetSubTotalInfo(cv, messages, ids, engineTexts, engineKinds);
}

// ---- The merge block -----------------------------------------------------------------------------

CQDEICommandMerge::CQDEICommandMerge() = default;
CQDEICommandMerge::CQDEICommandMerge(const CQDEICommandMerge& other) : m_merge(other.m_merge) {}
CQDEICommandMerge& CQDEICommandMerge::operator=(const CQDEICommandMerge& other) {
    m_merge = other.m_merge;
    return *this;
}
CQDEICommandMerge::~CQDEICommandMerge() {
    m_merge = 0;
}

// Takes over a handle held elsewhere, keeping its low 32 bits, and does not free the one it
// replaces.
void CQDEICommandMerge::SetCommandMergePtr(void* handle) {
    m_merge = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

void* CQDEICommandMerge::GetCommandMergePtr() {
    return HandlePointer(m_merge);
}

// What the server says on failure goes into a local answer and is dropped; the caller's message
// buffer is not used and the return value is the sole report.
int CQDEICommandMerge::BeginMergeAgg(void* cv, CQDEDRegisterMessage* /*messages*/, int mode) {
    // Cleared before the request, so a failed begin leaves no handle. BeginAggInfo differs: it
    // keeps the old one.
    m_merge = 0;
    int32_t handle = 0;
    Answer answer;
    DICAPBeginMergeAgg(Client(cv), &answer.rcode, &handle, mode, answer.msgId, answer.msgText);
    m_merge = static_cast<uint32_t>(handle); // the client leaves 0 unless the server gave a handle
    return answer.ok() ? 1 : 0;
}

int CQDEICommandMerge::FreeMergeAgg(void* cv, CQDEDRegisterMessage* /*messages*/) {
    // As with the aggregation-information block: no handle, nothing to free; a freed handle is not
    // kept, since the server may give it to the session's next block. A failed free keeps it.
    if (m_merge == 0)
        return 1;
    Answer answer;
    DICAPFreeMergeAgg(Client(cv), &answer.rcode, static_cast<int32_t>(m_merge), answer.msgId, answer.msgText);
    if (!answer.ok())
        return 0;
    m_merge = 0;
    return 1;
}
