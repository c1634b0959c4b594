// The older item calls around the 960-byte item record: DICAPInfColumn and DICAPGetItem list the
// items of a table, DICAPUpdColumn and DICAPUpdItem update one; DICAPCreateItemName reads the list
// through DICAPGetItem and forms a free item name.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//    504 DICAPInfColumn  452  u16 inftype 320, scmname (40) 324, tblname (40) 364
//    505 DICAPGetItem    404  the same fields
//    502 DICAPUpdColumn  1028 an item record from 324 (record offset r at 324 + r), the fields it sends
//    506 DICAPUpdItem    1028 the same, with its own fields
// Answers of 504 and 505: item records from 324 of each block, records in the block at 312, the
// client's read position at 314 (counting from 1), stride i16 at 38 (504) or 960 (505).
#include <cstdio>
#include <string>
#include <vector>

#include "dic_list.h"
#include "item_record.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Lists the items of a table one record at a time, writes single items back and finds an unused
// item name. Both list calls hand OldList two callbacks, one that sends the request and one that
// copies a record into the caller's out-parameters, while *ca links successive calls of the same
// list. The update calls place their parameters at record offsets in one request and exchange it
// once. The name search runs DICAPGetItem until it reports no more data, keeps number and name of
// each item in a NameTable, and lets PickItemName choose the lowest free number.
constexpr FunctionRow kInfColumnRow{"DICAPInfColumn", 504, kR4, false, Memory::kText, "DIWIFCOL", PathSource::kCopy, 9};
constexpr FunctionRow kGetItemRow{"DICAPGetItem", 505, kR4, false, Memory::kText, "VWGTITEM", PathSource::kCopy, 3};
// Its trace lines carry no angle brackets: written by the function itself.
constexpr FunctionRow kUpdColumnRow{"DICAPUpdColumn", 502, kR3, false, Memory::kText, "DIWUPCOL"};
constexpr Variant kUpdItemVariant{Exchange::kSynchronous, Entry::kRcodeClear, Transfer::k20, ServerRule::k16};
constexpr FunctionRow kUpdItemRow{"DICAPUpdItem", 506,        kUpdItemVariant,   false,
                                  Memory::kText,  "VWUPITEM", PathSource::kCopy, 3};

constexpr uint32_t kInfColumnSize = 452;
constexpr uint32_t kGetItemSize = 404;
// With the record starting at 324, 1028 - 324 = 704 bytes of it fit into an update. That is less
// than the 960 bytes of a listed record, so fields from 704 on cannot be sent.
constexpr uint32_t kUpdateSize = 1028;
constexpr size_t kNameWidth = 40;
// The table name follows the 40-byte schema name directly: 324 + 40 = 364.
constexpr size_t kTableNameAt = 364;

// The 0 stands where the next layout has its fixed stride, as 504 answers bring their own stride
// in the block. In a 505 block the second record starts at 324 + 960 = 1284.
constexpr OldListLayout kInfColumnList{kReadIndexAt, 0, true, false};
constexpr OldListLayout kGetItemList{kReadIndexAt, static_cast<int32_t>(kItemRecordSize), true, true};

intptr_t Arg(const char* text) {
    return reinterpret_cast<intptr_t>(text != nullptr ? text : "");
}

// The item-list request of ops 504 and 505: u16 inftype at 320, schema and table name.
Request ItemListRequest(Call& call, uint32_t size, int32_t word320, const char* scmname, const char* tblname) {
    Request request = call.NewRequest(size);
    // A request that could not be made is returned as it is, with no field written. The send
    // callbacks pass it to Synchronous without testing it.
    if (request) {
        // Only the low 16 bits of inftype are sent.
        request.writer().U16(kWord1At, static_cast<uint16_t>(word320));
        request.writer().FixedText(kParamsAt, kNameWidth, TextOf(scmname));
        request.writer().FixedText(kTableNameAt, kNameWidth, TextOf(tblname));
    }
    return request;
}

// The two record readers, in the order item name, number 0, text 124, then offset order.
template <typename... Outs> bool GetColumnInfo(const BlockReader& block, size_t record, Outs... outs) {
    PUMCJDBG(9, "<<DIWIFCOL>> GetColumnInfo start.\n", 0, 0, 0, 0, 0);
    // Outputs are matched to kColumnInfoFields purely by position, so the argument order in
    // DICAPInfColumn must follow that list. Two neighbours of the same type that change places
    // would still compile and swap their values.
    const bool ok = CopyItemFields<kColumnInfoFields>(block, record, outs...);
    PUMCJDBG(9, "<<DIWIFCOL>> GetColumnInfo end.\n", 0, 0, 0, 0, 0);
    return ok;
}

// Works like GetColumnInfo but with a field list that goes one further, to the text at 700, and
// with its trace lines at level 3 instead of 9.
template <typename... Outs> bool GetItemInfo(const BlockReader& block, size_t record, Outs... outs) {
    PUMCJDBG(3, "<<VWGTITEM>> GetItemInfo start.\n", 0, 0, 0, 0, 0);
    const bool ok = CopyItemFields<kItemInfoFields>(block, record, outs...);
    PUMCJDBG(3, "<<VWGTITEM>> GetItemInfo end.\n", 0, 0, 0, 0, 0);
    return ok;
}

// Every out-parameter of DICAPGetItem, for a caller that wants only some of them.
struct ItemRecordOut {
    // Both arrays have a slot for every field of the record, whatever its type, so one index
    // serves either. A field uses just one of its two slots. Texts get 261 bytes because the
    // widest gap, from 124 to 384, is 260 bytes, plus one for the terminator.
    std::array<int32_t, std::size(kItemRecordFields)> numbers{};
    std::array<std::array<char, 261>, std::size(kItemRecordFields)> texts{};
    // Finds a field's index by its record offset. An offset that is not in kItemRecordFields also
    // yields 0, the index of the first field, so pass listed offsets only.
    static constexpr size_t IndexOf(uint16_t at) {
        for (size_t i = 0; i < std::size(kItemRecordFields); ++i)
            if (kItemRecordFields[i].at == at)
                return i;
        return 0;
    }
    // Chooses the text or the number slot at compile time. `if constexpr` is needed because the
    // branches return different pointer types and only one fits ItemOut<At>. The pointer leads
    // into this object and is valid as long as the object lives.
    template <uint16_t At> ItemOut<At> Get() {
        if constexpr (std::is_same_v<ItemOut<At>, char*>)
            return texts[IndexOf(At)].data();
        else
            return &numbers[IndexOf(At)];
    }
};

// The name table of DICAPCreateItemName: a segment of entries, grown when the server sends more
// records than its count announced.

class NameTable {
public:
    explicit NameTable(PUMCVT* cv) : cv_(cv) {}
    // The result of the release goes to a local, so cleaning up cannot alter the return code the
    // caller sees. `cv` has to outlive the table because it is needed here.
    ~NameTable() {
        if (segment_ != nullptr) {
            int32_t rc = 0;
            FRESG0(cv_, &rc, &segment_);
        }
    }
    // A copy would hold the same segment and release it a second time.
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // Adds an entry, sizing the table from `announced` at the first one; false when memory is short.
    bool Add(int32_t announced, int32_t number, const char* name) {
        // The announced count matters for the first entry only; later the table doubles. With 100
        // announced, the first Add makes room for 100 and the 101st entry raises it to 200. With 0
        // announced, capacity goes 1, 2, 4 and so on.
        if (used_ == capacity_ && !Grow(used_ == 0 && announced > 0 ? static_cast<uint32_t>(announced) : used_ * 2))
            return false;
        // The name is copied into the entry because the caller reuses its output buffers for the
        // next record.
        NameEntry& e = entries_[used_++];
        e.number = number;
        CopyText(e.name, sizeof e.name, TextOf(name, kNameWidth));
        return true;
    }
    // Both pointers lose their validity with the next Add that grows the table. On an empty table
    // they are both null, so a loop from begin to end does nothing.
    const NameEntry* begin() const { return entries_; }
    const NameEntry* end() const { return entries_ + used_; }

private:
    bool Grow(uint32_t capacity) {
        // Guarantees progress: a request of 0 for the first entry, or a doubling that wrapped
        // around, still gains one place.
        if (capacity <= capacity_)
            capacity = capacity_ + 1;
        // The segment size is a 32-bit number. Dividing the limit instead of multiplying the
        // capacity keeps the test itself from overflowing.
        if (capacity > UINT32_MAX / sizeof(NameEntry))
            return false;
        const auto size = static_cast<uint32_t>(capacity * sizeof(NameEntry));
        int32_t rc = 0;
        // The first call obtains the segment, later ones resize it so that the entries collected
        // so far are kept.
        if (segment_ == nullptr)
            ASGSG0(cv_, &rc, size, 0, &segment_);
        else
            RASSG0(cv_, &rc, size, &segment_);
        if (rc != 0 || segment_ == nullptr)
            return false;
        // The resize gets the address of segment_ and may change it, so entries_ has to be taken
        // anew. Capacity is raised last, after success, so that Add never counts on room that was
        // not obtained.
        entries_ = static_cast<NameEntry*>(segment_);
        capacity_ = capacity;
        return true;
    }

    PUMCVT* cv_;
    void* segment_ = nullptr;
    NameEntry* entries_ = nullptr;
    uint32_t used_ = 0;
    uint32_t capacity_ = 0;
};

constexpr char kCreateNameSource[] = "vwcrtinm";
constexpr uint16_t kNameNumberAt = 572; // an item whose number here is 0 does not hold its name

// DICAPCreateItemName sets up no Call of its own and therefore writes its log lines through this
// helper. Unused arguments default to 0.
void CreateLog(const char* format, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0) {
    LumcErrorLog_Dump0(1, kCreateNameSource, 0, format, a1, a2, a3, a4, 0);
}

// The five digits of `name` behind `prefix`, or 0 when it is not such a candidate.
uint32_t CandidateNumber(std::string_view name, std::string_view prefix) {
    // With the prefix "LUM", "LUM00012" gives 12, while "LUMMC00012" gives 0 because its length is
    // 10 and not 8. "LUM00000" gives 0 as well. The result can reach 99999 and is used as an index
    // by PickItemName, so kLastItemNameNumber must not be lower than that.
    if (name.size() != prefix.size() + 5 || name.substr(0, prefix.size()) != prefix)
        return 0;
    uint32_t n = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + static_cast<uint32_t>(c - '0');
    }
    return n;
}

} // namespace

bool PickItemName(std::string_view prefix, const NameEntry* begin, const NameEntry* end, std::string* name) {
    // Clearing first means that a false return leaves the name empty, and DICAPCreateItemName
    // copies it to its caller in that case too.
    name->clear();
    // Index 0 collects the names that are no candidate at all.
    std::vector<bool> taken(kLastItemNameNumber + 1, false);
    for (const NameEntry* e = begin; e != end; ++e)
        if (e->number != 0)
            taken[CandidateNumber(TextOf(e->name, sizeof e->name), prefix)] = true;
    // The search starts at 1, so index 0 is never looked at. Gaps are filled first: with 1, 2 and
    // 4 taken, the result ends in 00003.
    for (uint32_t n = 1; n <= kLastItemNameNumber; ++n) {
        if (!taken[n]) {
            char digits[8];
            std::snprintf(digits, sizeof digits, "%05u", n);
            *name = std::string(prefix) + digits;
            return true;
        }
    }
    return false;
}

} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPInfColumn(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t inftype, const char* scmname,
                               const char* tblname, char* colname, int32_t* number0, char* text124, int32_t* number384,
                               int32_t* number388, char* text392, int32_t* number444, char* text448, int32_t* number468,
                               int32_t* number472, int32_t* number476, char* text480, int32_t* number524,
                               int32_t* number528, int32_t* number532, char* text536, int32_t* number560,
                               int32_t* number564, int32_t* number568, int32_t* number572, int32_t* number576,
                               int32_t* number580, int32_t* number584, int32_t* number588, int32_t* number592,
                               int32_t* number596, char* MsgID, char* MsgText) {
    Call call(cv, kInfColumnRow, rcode, MsgID, MsgText, false);
    // *ca is read before the list code runs, so `ca` must point to an initialised variable on the
    // very first call as well.
    call.TraceEntry("scmname=%s,tblname=%s,op=%ld,ca=%08lx,inftype=%ld\n", Arg(scmname), Arg(tblname), op,
                    reinterpret_cast<intptr_t>(*ca), inftype);
    // The request is built inside the callback, so it costs nothing unless OldList really asks for
    // a new answer. The captures are references to the parameters and hold only until this
    // function returns.
    const auto send = [&](Call& c, AnswerChain* answer) {
        return c.Synchronous(ItemListRequest(c, kInfColumnSize, inftype, scmname, tblname), answer);
    };
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        // The fields at 600, 644 and 696 have no out-parameter here.
        return GetColumnInfo(block, at, colname, number0, text124, number384, number388, text392, number444, text448,
                             number468, number472, number476, text480, number524, number528, number532, text536,
                             number560, number564, number568, number572, number576, number580, number584, number588,
                             number592, number596, static_cast<char*>(nullptr), static_cast<char*>(nullptr),
                             static_cast<int32_t*>(nullptr));
    };
    OldList(call, kInfColumnList, op, ca, send, read);
}

extern "C" void DICAPGetItem(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t inftype, int32_t* count,
                             const char* scmname, const char* tblname, char* colname, int32_t* number0, char* text124,
                             int32_t* number384, int32_t* number388, char* text392, int32_t* number444, char* text448,
                             int32_t* number468, int32_t* number472, int32_t* number476, char* text480,
                             int32_t* number524, int32_t* number528, int32_t* number532, char* text536,
                             int32_t* number560, int32_t* number564, int32_t* number568, int32_t* number572,
                             int32_t* number576, int32_t* number580, int32_t* number584, int32_t* number588,
                             int32_t* number592, int32_t* number596, char* text600, char* text700, char* MsgID,
                             char* MsgText) {
    Call call(cv, kGetItemRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("scmname=%s,tblname=%s,inftype=%ld\n", Arg(scmname), Arg(tblname), inftype);
    const auto send = [&](Call& c, AnswerChain* answer) {
        return c.Synchronous(ItemListRequest(c, kGetItemSize, inftype, scmname, tblname), answer);
    };
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        // The count is that of the current block, not of the whole list. It is read into a local
        // and passed on only once the record has been copied too, so a failed read leaves the
        // caller's *count alone.
        int16_t records = 0;
        // The fields at 644 and 696 have no out-parameter here.
        if (!block.I16(kCountAt, &records) ||
            !GetItemInfo(block, at, colname, number0, text124, number384, number388, text392, number444, text448,
                         number468, number472, number476, text480, number524, number528, number532, text536, number560,
                         number564, number568, number572, number576, number580, number584, number588, number592,
                         number596, text600, static_cast<char*>(nullptr), static_cast<int32_t*>(nullptr), text700))
            return false;
        *count = records;
        return true;
    };
    OldList(call, kGetItemList, op, ca, send, read);
}

extern "C" void DICAPUpdColumn(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname,
                               const char* colname, int32_t number0, const char* text124, int32_t number384,
                               int32_t number388, const char* text392, int32_t number444, const char* text448,
                               int32_t number468, int32_t number472, int32_t number476, const char* text480,
                               int32_t number524, int32_t number528, int32_t number532, const char* text536,
                               int32_t number560, int32_t number564, int32_t number568, int32_t number572,
                               int32_t number576, int32_t number580, int32_t number584, int32_t number588,
                               int32_t number592, int32_t number596, char* MsgID, char* MsgText) {
    PUMCJDBG(9, "DIWUPCOL start. scmname=%s,tblname=%s,colname=%s\n", Arg(scmname), Arg(tblname), Arg(colname), 0, 0);
    {
        // The inner block ends the Call before the closing trace line is written, so that line
        // shows *rcode after the Call is done with it.
        Call call(cv, kUpdColumnRow, rcode, MsgID, MsgText, false);
        Request request = call.NewRequest(kUpdateSize);
        if (request)
            WriteItemFields<kUpdColumnInputs>(request.writer(), kParamsAt, scmname, tblname, colname, number0, text124,
                                              number384, number388, text392, number444, text448, number468, number472,
                                              number476, text480, number524, number528, number532, text536, number560,
                                              number564, number568, number572, number576, number580, number584,
                                              number588, number592, number596);
        AnswerChain answer;
        // The result is not tested because nothing is read from the answer. The caller learns the
        // outcome from rcode and the message buffers that were given to Call.
        call.Synchronous(std::move(request), &answer);
    }
    PUMCJDBG(9, "DIWUPCOL end. rcode=%ld\n", *rcode, 0, 0, 0, 0);
}

extern "C" void DICAPUpdItem(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname, const char* colname,
                             int32_t number0, const char* text124, const char* text392, int32_t number444,
                             const char* text448, int32_t number468, int32_t number472, int32_t number476,
                             const char* text480, int32_t number524, int32_t number528, int32_t number532,
                             const char* text536, int32_t number560, int32_t number564, int32_t number568,
                             int32_t number572, int32_t number576, int32_t number580, int32_t number584,
                             int32_t number588, int32_t number592, int32_t number596, const char* text600, char* MsgID,
                             char* MsgText) {
    Call call(cv, kUpdItemRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("scmname=%s,tblname=%s,colname=%s\n", Arg(scmname), Arg(tblname), Arg(colname));
    // Fields go to 324 plus their record offset, so number444 lands at 768. Unlike DICAPUpdColumn,
    // this call takes no values for 384 and 388 but does take the text at 600. A new field needs a
    // place in kUpdItemInputs and in the argument list at the same position.
    Request request = call.NewRequest(kUpdateSize);
    if (request)
        WriteItemFields<kUpdItemInputs>(
            request.writer(), kParamsAt, scmname, tblname, colname, number0, text124, text392, number444, text448,
            number468, number472, number476, text480, number524, number528, number532, text536, number560, number564,
            number568, number572, number576, number580, number584, number588, number592, number596, text600);
    AnswerChain answer;
    call.Synchronous(std::move(request), &answer);
}

extern "C" void DICAPCreateItemName(PUMCVT* cv, int32_t* rcode, const char* ResourceName, const char* SchemaAliasName,
                                    const char* TableName, int32_t Kind, char* ItemName, char* MsgID, char* MsgText) {
    *rcode = kRcOk;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    CreateLog("(DICAPCreateItemName) start.");
    CreateLog("ResourceName=%s SchemaAliasName=%s TableName=%s Kind=%d\n", Arg(ResourceName), Arg(SchemaAliasName),
              Arg(TableName), Kind);
    // The lambda holds the pointer and reads *rcode when it is called, so set the final code
    // before calling it.
    const auto finish = [rcode] { CreateLog("(DICAPCreateItemName) end. Rcode=%ld\n", *rcode); };

    // The table is a local, so its segment is released on each of the returns below.
    NameTable table(cv);
    ItemRecordOut out;
    void* ca = nullptr;
    int32_t count = 0;
    // Kept apart from *rcode because the list normally ends with kRcNoData, which must not reach
    // the caller as the result of this function.
    int32_t rc = kRcOk;
    const auto getItem = [&](int32_t op) {
        // Expands the buffers of `out` into the long parameter list of DICAPGetItem. The caller's
        // own message buffers are passed, so an error text from the list call arrives there
        // directly.
        WithItemOutputs<kGetItemOutputs>(out, [&](auto... outs) {
            DICAPGetItem(cv, &rc, op, &ca, 0, &count, SchemaAliasName, TableName, outs..., MsgID, MsgText);
        });
    };
    for (;;) {
        // Each pass fetches one record and overwrites `out`; `ca` carries the open list from one
        // pass to the next.
        getItem(1);
        if (rc != kRcOk)
            break;
        if (!table.Add(count, *out.Get<kNameNumberAt>(), out.Get<4>())) {
            // This must come before the error is set: the call writes rc and is given the caller's
            // message buffers, so it could replace the memory message if it ran later.
            getItem(2); // closes the open list
            *rcode = kRcError;
            CopyText(MsgText, kMsgTextSize, kMemoryText);
            CreateLog("(DICAPCreateItemName) Malloc_Error. Rcode=%ld MsgId=%s MsgText=%s\n", *rcode, Arg(MsgID),
                      Arg(MsgText));
            return finish();
        }
    }
    // Running out of data is the normal end. Any other code is handed on together with the
    // messages already in the caller's buffers, and ItemName is not written.
    if (rc != kRcNoData) {
        *rcode = rc;
        CreateLog("(DICAPCreateItemName) DICAPGetItem. Rcode=%ld MsgId=%s MsgText=%s\n", rc, Arg(MsgID), Arg(MsgText));
        return finish();
    }
    // Another Kind has no candidates: the name stays empty.
    std::string name;
    // Kind 1 yields names such as LUM00001 and kind 2 names such as LUMMC00001.
    const std::string_view prefix = Kind == 1 ? "LUM" : Kind == 2 ? "LUMMC" : "";
    if (!prefix.empty() && !PickItemName(prefix, table.begin(), table.end(), &name))
        *rcode = kRcNoData; // every five-digit name is held: a sixth digit would not fit the caller's buffer
    // The size passed is that of the name, not of the caller's buffer, so the caller must provide
    // room for the longest form: 5 letters, 5 digits and the terminator, 11 bytes. When no number
    // is free, an empty name is stored along with kRcNoData.
    CopyText(ItemName, name.size() + 1, name);
    finish();
}
