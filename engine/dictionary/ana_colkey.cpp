// Column lookup and key comparison for outside clients.
//   3248 DICAPGetColByName  444  324 schema, 364 table, 404 column (40 each); synchronous,
//                                pass-through rule, untraced; a name is written only when the
//                                answer's text is not empty
// DICAPIsComparableKey decides on the client from the attributes it is given; the detail form
// also compares the members of two multi-columns, read with DICAPGetMultiCol (2250).
#include <cstring>
#include <string>

#include "ana_frame.h"
#include "ana_items.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Answers two client questions about columns: what the server knows of a column named by schema,
// table and name, and whether two keys may be compared. The lookup sends one request, reads the
// whole answer into locals and only then writes to the caller. The plain comparison works on its
// arguments alone. The detail form starts from that decision and, for two multi-columns that pass
// it, reads both member lists from the server into tables that are freed on return, then compares
// them position by position.
constexpr AnaRow kByNameRow{"DICAPGetColByName", 3248, AnaTransport::kSynchronous, AnaRule::kPassThrough};
constexpr size_t kNameWidth = 40;
constexpr int32_t kSingleColumn = 0;
constexpr int32_t kMultiColumn = 4;

// A member column of a multi-column.
struct DICMultiColMember {
    uint32_t first;
    uint32_t type;
    uint32_t length;
    uint32_t decimals;
    uint32_t number436;
    uint32_t number480;
    char name[40];
};
// Six 4-byte words and the 40-byte name make 24 + 40 = 64 with no padding. The member table is
// allocated as count times this size and indexed by it.
static_assert(sizeof(DICMultiColMember) == 64, "a member is 64 bytes");

// The type groups of single-column keys: key A's code must fall where key B's code asks.
bool TypesComparable(int32_t typeA, int32_t typeB) {
    // Key B chooses the rule, so swapping the keys can change the result: A 75 with B 21 fails
    // because 75 is not below 70, while A 21 with B 75 falls through to the last line and passes.
    if (typeB == 91 || typeB == 92)
        return typeA == 91 || typeA == 92;
    if (typeB == 81 || typeB == 82)
        return typeA == 81 || typeA == 82;
    // The two limits differ on purpose of the rule: B must be below 60 but A only below 70, so A
    // 65 is accepted for B 21.
    if (typeB < 60)
        return typeA < 70;
    return true;
}

// Mode 1 takes classes 1, 4 and 5; every other mode value, not just 2, takes 1 and 10. Class 4
// therefore passes in mode 1 and fails in mode 2.
bool ClassAccepted(int32_t mode, int32_t classB) {
    if (mode == 1)
        return classB == 1 || classB == 4 || classB == 5;
    return classB == 1 || classB == 10;
}

// Frees a member table on every path.
struct MemberTable {
    // Kept for the destructor, which needs it to release the segment. The table owns that segment,
    // so it is handed on by pointer; a copy would release the same segment a second time.
    PUMCVT* cv;
    void* segment = nullptr;
    int32_t count = 0;
    ~MemberTable() {
        if (segment != nullptr) {
            int32_t rc = 0;
            FRESG0(cv, &rc, &segment);
        }
    }
    // No range check: i must lie in 0 to count - 1, and with a count of 0 the segment may be null.
    const DICMultiColMember* at(int32_t i) const { return static_cast<const DICMultiColMember*>(segment) + i; }
};

// The members of a multi-column. The table is sized by the count the list reports with its first
// record; a record beyond that count is a malformed answer (rcode 16, the list closed).
void GetMultiColMembers(PUMCVT* cv, int32_t* rcode, const char* schema, const char* table, const char* name,
                        MemberTable* members, char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    void* ca = nullptr;
    int32_t built = 0;
    int32_t counted = 0;
    // One record is fetched per turn, with ca carrying the list position between calls. The loop
    // ends in two ways only: at the end of the list, with count set, or on an error, with the
    // table released and count 0.
    for (;;) {
        int32_t count = 0, v1 = 0, v2 = 0, v3 = 0, v4 = 0, v7 = 0, v8 = 0, v10 = 0, v12 = 0, v13 = 0, v14 = 0;
        int32_t v16 = 0, v17 = 0, v18 = 0, v20[10] = {}, v32 = 0;
        char t5[37] = "", t6[257] = "", t9[49] = "", t11[17] = "", t15[41] = "", t19[21] = "", t30[41] = "";
        char t31[49] = "";
        DICAPGetMultiCol(cv, rcode, 1, &ca, schema, table, name, &count, &v1, &v2, &v3, &v4, t5, t6, &v7, &v8, t9,
                         &v10, t11, &v12, &v13, &v14, t15, &v16, &v17, &v18, t19, &v20[0], &v20[1], &v20[2],
                         &v20[3], &v20[4], &v20[5], &v20[6], &v20[7], &v20[8], &v20[9], t30, t31, &v32, MsgID,
                         MsgText);
        // The end of the list is the normal way out, so its code becomes kRcOk for the caller. The
        // count is what was really stored, which may be less than the count the list reported.
        if (*rcode == kRcNoData) {
            *rcode = kRcOk;
            members->count = built;
            return;
        }
        // Runs on the first good record, when the count is first known. Once the segment exists,
        // the counts that come with later records are not looked at.
        if (*rcode == kRcOk && members->segment == nullptr) {
            counted = count > 0 ? count : 0;
            // Worked out in 64 bits: 2 members give 128 bytes. A count of zero or less gives size
            // 0 and no segment, which the check on built below then turns into an error.
            const uint64_t size = uint64_t{sizeof(DICMultiColMember)} * static_cast<uint64_t>(counted);
            int32_t rc = 0;
            if (size > 0)
                ASGSG0(cv, &rc, static_cast<uint32_t>(size), 0, &members->segment);
            if (size > 0 && members->segment == nullptr) {
                *rcode = kRcError;
                CopyText(MsgText, kMsgTextSize, kMemoryText);
            } else if (size > 0) {
                std::memset(members->segment, 0, static_cast<size_t>(size));
            }
        }
        // Must come before the write below. With counted 2, the records at built 0 and 1 pass and
        // a third finds 2 >= 2. With counted 0 the very first record is refused, so a null table
        // is never written to.
        if (*rcode == kRcOk && built >= counted) {
            *rcode = kRcError;
            CopyText(MsgText, kMsgTextSize, "Malformed answer of the dictionary server (op 2250).");
        }
        if (*rcode != kRcOk) {
            // A list still open is closed with op 2. The close gets its own return code and
            // message buffers, so that the error which led here is what the caller sees.
            if (ca != nullptr) {
                int32_t closeRc = 0;
                char id[kMsgIdSize] = "", text[kMsgTextSize] = "";
                DICAPGetMultiCol(cv, &closeRc, 2, &ca, schema, table, name, &count, &v1, &v2, &v3, &v4, t5, t6, &v7,
                                 &v8, t9, &v10, t11, &v12, &v13, &v14, t15, &v16, &v17, &v18, t19, &v20[0], &v20[1],
                                 &v20[2], &v20[3], &v20[4], &v20[5], &v20[6], &v20[7], &v20[8], &v20[9], t30, t31,
                                 &v32, id, text);
            }
            if (members->segment != nullptr) {
                int32_t rc = 0;
                FRESG0(cv, &rc, &members->segment);
                // Cleared so that the destructor of the table does not release the segment again.
                members->segment = nullptr;
            }
            members->count = 0;
            return;
        }
        auto* m = static_cast<DICMultiColMember*>(members->segment) + built;
        m->first = static_cast<uint32_t>(v1);
        m->type = static_cast<uint32_t>(v12);
        m->length = static_cast<uint32_t>(v13);
        m->decimals = static_cast<uint32_t>(v14);
        m->number436 = static_cast<uint32_t>(v16);
        m->number480 = static_cast<uint32_t>(v20[3]);
        CopyText(m->name, sizeof m->name, t5); // t5 comes without its trailing blanks
        ++built;
    }
}

} // namespace
} // namespace lumvw

using namespace lumvw;

// Looks a column up by its three names. On a failed request, exchange or read it returns before
// writing any name or number, so the caller's values stay as they were.
extern "C" void DICAPGetColByName(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                  const char* columnName, int32_t* number1, char* name1, char* name2, char* name3,
                                  char* name4, int32_t* number2, int32_t* number3, int32_t* number4,
                                  int32_t* number5, int32_t* number6, int32_t* number7, char* name5,
                                  int32_t* number8, int32_t* number9, int32_t* number10, char* MsgID,
                                  char* MsgText) {
    AnaCall call(cv, kByNameRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(444);
    if (!request)
        return;
    // Three 40-byte names from 324 on: 324, 364 and 404, ending at 444, the length asked for
    // above.
    request.writer().FixedText(324, kNameWidth, TextOf(schemaName));
    request.writer().FixedText(364, kNameWidth, TextOf(tableName));
    request.writer().FixedText(404, kNameWidth, TextOf(columnName));
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    const BlockReader b(answer.first());
    // Reading and writing are split: each field goes into value first, and the caller's buffers
    // are touched only after the last field was found. The width serves both as the field's length
    // in the answer and as the size of the caller's buffer.
    struct Text {
        size_t at;
        size_t width;
        char* out;
        std::string value;
    } texts[] = {{328, 40, name1, {}}, {368, 40, name2, {}}, {408, 40, name3, {}}, {448, 52, name4, {}},
                 {524, 24, name5, {}}};
    struct Word {
        size_t at;
        int32_t* out;
        uint32_t value;
    } words[] = {{324, number1, 0}, {500, number2, 0}, {504, number3, 0}, {508, number4, 0}, {512, number5, 0},
                 {516, number6, 0}, {520, number7, 0}, {548, number8, 0}, {552, number9, 0}, {556, number10, 0}};
    for (Text& t : texts)
        if (!b.Text(t.at, t.width, &t.value))
            return call.Malformed();
    for (Word& w : words)
        if (!b.U32(w.at, &w.value))
            return call.Malformed();
    // An empty text leaves the caller's buffer alone, so a caller who must tell the cases apart
    // has to preset it. The numbers below are written in any case, zero included.
    for (const Text& t : texts)
        if (!t.value.empty())
            CopyText(t.out, t.width, t.value);
    for (const Word& w : words)
        PutLong(w.out, w.value);
}

extern "C" void DICAPIsComparableKey(PUMCVT* cv, int32_t* rcode, int32_t mode, const char* schemaA,
                                     const char* tableA, const char* nameA, int32_t typeA, int32_t lengthA,
                                     int32_t decimalsA, int32_t kindA, int32_t classA, const char* schemaB,
                                     const char* tableB, const char* nameB, int32_t typeB, int32_t lengthB,
                                     int32_t decimalsB, int32_t kindB, int32_t classB, int32_t* result, char* MsgID,
                                     char* MsgText) {
    (void)cv, (void)schemaA, (void)tableA, (void)nameA, (void)classA, (void)schemaB, (void)tableB, (void)nameB;
    *rcode = kRcOk;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    // Both keys must be of the same kind, and that kind must be 0 or 4. Two keys of kind 1 are
    // alike and still not comparable.
    bool comparable = (kindB == kSingleColumn || kindB == kMultiColumn) && kindA == kindB;
    // Multi-columns need equal type, length and decimals, so lengths 10 and 12 fail. Single
    // columns go by type group alone, and their lengths and decimals play no part.
    if (comparable && kindB == kMultiColumn)
        comparable = typeA == typeB && lengthA == lengthB && decimalsA == decimalsB;
    if (comparable && kindB == kSingleColumn)
        comparable = TypesComparable(typeA, typeB);
    // Only key B's class is tested, and it applies to both kinds.
    comparable = comparable && ClassAccepted(mode, classB);
    PutLong(result, comparable ? 1 : 0);
}

extern "C" void DICAPIsComparableKeyDetail(PUMCVT* cv, int32_t* rcode, int32_t mode, const char* schemaA,
                                           const char* tableA, const char* nameA, int32_t typeA, int32_t lengthA,
                                           int32_t decimalsA, int32_t kindA, int32_t classA, const char* schemaB,
                                           const char* tableB, const char* nameB, int32_t typeB, int32_t lengthB,
                                           int32_t decimalsB, int32_t kindB, int32_t classB, int32_t* result,
                                           char* MsgID, char* MsgText) {
    int32_t comparable = 0;
    DICAPIsComparableKey(cv, rcode, mode, schemaA, tableA, nameA, typeA, lengthA, decimalsA, kindA, classA, schemaB,
                         tableB, nameB, typeB, lengthB, decimalsB, kindB, classB, &comparable, MsgID, MsgText);
    // The plain decision stands as the final result for single columns and for keys already
    // refused; no list is read for them.
    PutLong(result, comparable);
    if (*rcode != kRcOk || kindB != kMultiColumn || comparable != 1)
        return;
    // Back to 0 before the lists are read, so each early return below, on an error or a
    // difference, leaves "not comparable". Only the last line sets 1 again.
    PutLong(result, 0);
    MemberTable a{cv};
    MemberTable b{cv};
    // If A's list fails, B's is not asked for, and the code and message of the failure stay for
    // the caller.
    GetMultiColMembers(cv, rcode, schemaA, tableA, nameA, &a, MsgID, MsgText);
    if (*rcode != kRcOk)
        return;
    GetMultiColMembers(cv, rcode, schemaB, tableB, nameB, &b, MsgID, MsgText);
    if (*rcode != kRcOk || a.count != b.count)
        return;
    // Members are paired by position, so the same members in another order do not match. Names are
    // not compared: C1 and D1 match when type, length and decimals agree. Two empty lists count as
    // comparable.
    for (int32_t i = 0; i < a.count; ++i) {
        const DICMultiColMember& x = *a.at(i);
        const DICMultiColMember& y = *b.at(i);
        if (x.type != y.type || x.length != y.length || x.decimals != y.decimals)
            return;
    }
    PutLong(result, 1);
}
