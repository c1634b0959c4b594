// DICAPGetTableDesc: a table's comment text, as the server access layer reads it.
//
// Request (FUNC_ID 0x99999999, every other byte zero):
//    405 DICAPGetTableDesc  404  scmname (40) at 324, tblname (40) at 364; answer: comment from 324
#include <string>

#include "dic_list.h"
#include "lumvw.h"
#include "schema_calls.h"

namespace lumvw {
namespace {

// Covers the parameters exactly: the table name starts at 364 and takes 40 bytes, which ends at
// 404. DICAPUpdateTableRecNum sends the same layout and borrows this size, so a change here alters
// both requests.
constexpr uint32_t kTableDescSize = 404;
constexpr size_t kNameWidth = 40;
constexpr size_t kTableNameAt = 364;
constexpr size_t kTableCommentSize = 260; // what the caller provides

} // namespace
} // namespace lumvw

using namespace lumvw;

// Sends the two names in one request and copies the answer's text into tblcomm, which must hold
// kTableCommentSize bytes. What tblcomm holds after a failure depends on the step: it is emptied
// only when ServerKept turns the answer down, and keeps its old content after a failed transfer or
// a malformed block.
extern "C" void DICAPGetTableDesc(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname, char* tblcomm,
                                  char* MsgID, char* MsgText) {
    // The trailing false goes with the TraceEntry call below: the functions here that pass it
    // write an entry line with their own arguments, while those that leave it out make no such
    // call.
    Call call(cv, kGetTableDescRow, rcode, MsgID, MsgText, false);
    // The trace takes its strings as integers and prints them with %s, so a null name is replaced
    // by an empty string before the cast.
    call.TraceEntry("scmname=%s tblname=%s\n", reinterpret_cast<intptr_t>(scmname != nullptr ? scmname : ""),
                    reinterpret_cast<intptr_t>(tblname != nullptr ? tblname : ""));
    Request request = call.NewRequest(kTableDescSize);
    // An empty request does not end the function here. It is still moved into Synchronous, whose
    // result alone decides whether to go on, so every writer call has to stay inside this test.
    if (request) {
        request.writer().FixedText(kParamsAt, kNameWidth, TextOf(scmname));
        request.writer().FixedText(kTableNameAt, kNameWidth, TextOf(tblname));
    }
    AnswerChain answer;
    if (!call.Synchronous(std::move(request), &answer))
        return; // a transfer failure leaves tblcomm as it was
    const BlockReader block(answer.first());
    // An answer did arrive but is not accepted, so the caller gets an empty comment instead of
    // text left in the buffer by an earlier call.
    if (!ServerKept(call, block)) {
        CopyText(tblcomm, kTableCommentSize, {});
        return;
    }
    // The comment runs to its NUL; the block bounds it.
    std::string comment;
    // SIZE_MAX means no field width is imposed on this text, unlike the fixed-width fields in the
    // list records further down.
    if (!block.Text(kParamsAt, SIZE_MAX, &comment))
        return call.Malformed();
    // Since the read above sets no width, this size is what keeps a long comment within the
    // caller's 260 bytes.
    CopyText(tblcomm, kTableCommentSize, comment);
}

// The table calls for outside clients: the record update, the older and newer lists, the tables a
// resource or schema holds outside the dictionary, the checks of a resource's tables and of one
// table's items, the comment and record-count updates and the diversion of table information.
//
// Requests (every other byte zero):
//    402 DICAPUpdTable             696  u32 0 at 324, tblname 328, scmname 368, comment (260) 408,
//                                       u32 numbers 1 to 5 at 668 to 684
//    404 DICAPInfTable             452  u16 inftype 320, u16 mode 322, scmname 324 (mode 0 only);
//                                       older list over a chain: i16 312 in block, i16 read index 314
//   2259 DICAPGetTableList         452  u16 mode 320, SchemaAliasName 324; form 1, 340-byte records
//   2287 DICAPGetNoneRegTblList    328  form 1, 528-byte records
//   2270 DICAPUpdateTableInfo      664  scmname 324, tblname 364, comment (260) 404
//   2284 DICAPUpdateTableRecNum    404  scmname 324, tblname 364; answer: u32 count at 324
//   2277 DICAPDivertTableInfo      576  ResourceName (132) 324, alias 456, tables 496 and 536
//   2102 DICAPGetTableInfo         364  schema name 324; form 2 (layout B)
//   2105 DICAPGetTableInfoEx       404  u16 selector 2 at 320, selector 1 at 322, names 324, 364
//   2276 DICAPGetUnCreateTableList 496  resrcname (132) 324, scmname 456; 40-byte records
//   2279 DICAPCheckTableList       496  ResourceName (132) 324, SchemaAliasName 456
//   2280 DICAPCheckTableInfo       536  as 2279 and TableName at 496
namespace lumvw {
namespace {

// Each row's number is the FUNC_ID listed in the request table above, and the two have to agree.
// The send code of a function relies on its row for the operation and only fills in the
// parameters.
constexpr FunctionRow kUpdTableRow{"DICAPUpdTable", 402, kR3, false, Memory::kText, "DIWUPTBL", PathSource::kCopy, 9};
constexpr FunctionRow kInfTableRow{"DICAPInfTable", 404, kR3, false, Memory::kText, "DIWIFTBL", PathSource::kCopy, 3};
constexpr FunctionRow kGetTableListRow{"DICAPGetTableList", 2259, kR3, true, Memory::kText, "VWGTTBLS",
                                       PathSource::kCopy, 0, "vwgttbls"};
constexpr FunctionRow kNoneRegTblListRow{"DICAPGetNoneRegTblList", 2287, kR3, true, Memory::kText, "VWGTNRTB",
                                         PathSource::kCopy, 0, "vwgtnrtb"};
constexpr FunctionRow kUpdateTableInfoRow{"DICAPUpdateTableInfo", 2270, kR1, false, Memory::kText, "VWUPTBIF"};
constexpr FunctionRow kUpdateTableRecNumRow{"DICAPUpdateTableRecNum", 2284, kR1, false, Memory::kText, "VWUPTBRN"};
constexpr FunctionRow kDivertTableInfoRow{"DICAPDivertTableInfo", 2277, kR1, false, Memory::kText, "VWDVTBIF"};
constexpr FunctionRow kGetTableInfoRow{"DICAPGetTableInfo", 2102, kR5, false, Memory::kText80, "VWGTTBIF",
                                       PathSource::kCopy, 3};
constexpr FunctionRow kGetTableInfoExRow{"DICAPGetTableInfoEx", 2105, kR5, false, Memory::kText80, "VWGTTBEX",
                                         PathSource::kCopy, 3};
// This row and the two check rows are also read directly: their logSource labels the result line
// that the function writes after its list step.
constexpr FunctionRow kUnCreateTableListRow{"DICAPGetUnCreateTableList", 2276, kR5, false, Memory::kText,
                                            "VWGTUCTL", PathSource::kCopy, 0, "vwgtuctl"};
constexpr FunctionRow kCheckTableListRow{"DICAPCheckTableList", 2279, kR5, false, Memory::kText80, "VWCKTBLS",
                                         PathSource::kCopy, 3, "vwcktbls"};
constexpr FunctionRow kCheckTableInfoRow{"DICAPCheckTableInfo", 2280, kR5, false, Memory::kText80, "VWCKTBIF",
                                         PathSource::kCopy, 3, "vwcktbif"};

// Serves both as the width of the comment field in a block and as the size of the caller's output
// buffer, so changing it moves the wire layout and the caller's contract together. kNameWidth and
// kResourceWidth are used in the same two ways.
constexpr size_t kCommentWidth = 260;
constexpr size_t kResourceWidth = 132;

// The fields follow each other without gaps: number0 at 324, table at 328, schema at 368, comment
// at 408, then 408 + 260 = 668 for the five numbers. Those end at 688, and the last 8 bytes stay
// zero. The table name comes before the schema name here, the reverse of the other requests.
constexpr uint32_t kUpdTableSize = 696;
constexpr size_t kUpdTableNameAt = 328;
constexpr size_t kUpdSchemaNameAt = 368;
constexpr size_t kUpdCommentAt = 408;
constexpr size_t kUpdNumbersAt = 668;

// Shared by DICAPInfTable and DICAPGetTableList. A 40-byte name at 324 ends at 364, so the rest of
// the 452 bytes goes out as zeros.
constexpr uint32_t kSelectorRequestSize = 452;
// Number (4), table (40), schema (40), comment (260) and six more numbers (24) add up to 368.
constexpr size_t kTableRecordSize = 368;
// The fields read from such a record end at 332; the step to the next one is still the full 340
// bytes.
constexpr int32_t kTableListStride = 340;
constexpr int32_t kNoneRegStride = 528;
constexpr uint32_t kBareRequestSize = 328;

constexpr uint32_t kUpdateTableInfoSize = 664;
constexpr size_t kUpdateCommentAt = 404;
// Room for the resource name and three 40-byte names: 456 + 3 * 40 = 576. The sizes 496 and 536
// below are the same sum for one and two names.
constexpr uint32_t kDivertSize = 576;
constexpr size_t kAliasAt = 456;
constexpr size_t kFirstTableAt = 496;
constexpr size_t kSecondTableAt = 536;
constexpr uint32_t kTableInfoSize = 364;
constexpr uint32_t kTableInfoExSize = 404;
constexpr uint32_t kResourceTablesSize = 496;
constexpr uint32_t kResourceTableSize = 536;
// The record is nothing but a table name, so the step equals kNameWidth.
constexpr size_t kUnCreateTableStride = 40;

// The second value is the op that closes a list. The two functions using kReadToEnd have no op
// parameter and pass 0 themselves; the users of kClosedBy2 take op from their caller and treat 2
// as the closing call.
constexpr Form2Layout kReadToEnd{Form2Counters::kB, 0};
constexpr Form2Layout kClosedBy2{Form2Counters::kB, 2};

// The 404-byte request with the schema and table names at 324 and 364 (ops 2270, 2284 share it).
Request TableRequest(Call& call, uint32_t size, const char* scmname, const char* tblname) {
    // NameRequest places the schema name, and only the table name is added here. The size varies
    // with the operation: 404 when the names are all there is, 664 when DICAPUpdateTableInfo
    // appends a comment behind them. An empty request is returned as it is, so callers must test
    // it before writing more.
    Request request = NameRequest(call, size, scmname);
    if (request)
        request.writer().FixedText(kTableNameAt, kNameWidth, TextOf(tblname));
    return request;
}

// A resource request: ResourceName (132) at 324, then 40-byte names from 456.
Request ResourceRequest(Call& call, uint32_t size, const char* resource, std::initializer_list<const char*> names) {
    // The size has to match the number of names, 456 + 40 * n, because nothing here compares the
    // two. One name needs 496, two need 536, three need 576.
    Request request = call.NewRequest(size);
    if (request) {
        request.writer().FixedText(kParamsAt, kResourceWidth, TextOf(resource));
        // With three names the offsets run 456, 496, 536. The order of the list is therefore the
        // order on the wire, and swapping two entries at a call site swaps their meaning for the
        // server.
        size_t at = kAliasAt;
        for (const char* name : names) {
            request.writer().FixedText(at, kNameWidth, TextOf(name));
            at += kNameWidth;
        }
    }
    return request;
}

// For trace arguments only, so that %s never gets a null pointer. Request fields go through TextOf
// instead.
const char* Shown(const char* text) { return text != nullptr ? text : ""; }

} // namespace
} // namespace lumvw

// A one-way update: nothing is read from the answer block, and the outcome reaches the caller
// through rcode and the message buffers that call was given.
extern "C" void DICAPUpdTable(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname, int32_t number0,
                              const char* comment, int32_t number1, int32_t number2, int32_t number3, int32_t number4,
                              int32_t number5, char* MsgID, char* MsgText) {
    Call call(cv, kUpdTableRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("scmname=%s tblname=%s\n", reinterpret_cast<intptr_t>(Shown(scmname)),
                    reinterpret_cast<intptr_t>(Shown(tblname)));
    Request request = call.NewRequest(kUpdTableSize);
    if (request) {
        BlockWriter& w = request.writer();
        // The numbers are signed for the caller but travel as raw 32 bits, so -1 goes out as
        // FFFFFFFF. number0 stands alone in front of the names.
        w.U32(kParamsAt, static_cast<uint32_t>(number0));
        w.FixedText(kUpdTableNameAt, kNameWidth, TextOf(tblname));
        w.FixedText(kUpdSchemaNameAt, kNameWidth, TextOf(scmname));
        w.FixedText(kUpdCommentAt, kCommentWidth, TextOf(comment));
        // Numbers 1 to 5 land at 668, 672, 676, 680 and 684, directly behind the comment.
        const int32_t numbers[5] = {number1, number2, number3, number4, number5};
        for (size_t i = 0; i < 5; ++i)
            w.U32(kUpdNumbersAt + 4 * i, static_cast<uint32_t>(numbers[i]));
    }
    AnswerChain answer;
    call.Synchronous(std::move(request), &answer);
}

// Returns one table per call through the older list form, with the position kept between calls
// behind ca. OldList drives the two lambdas: send fetches an answer, read unpacks one record into
// the caller's variables. scmname is an input in mode 0 and an output in mode 1, so it must then
// be a writable buffer of 40 bytes.
extern "C" void DICAPInfTable(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t mode, int32_t inftype,
                              int32_t* count, char* scmname, char* tblname, int32_t* number0, char* comment,
                              int32_t* number1, int32_t* number2, int32_t* number3, int32_t* number4,
                              int32_t* number5, int32_t* number6, char* MsgID, char* MsgText) {
    Call call(cv, kInfTableRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld inftype=%ld\n", op, inftype);
    // The request is built from this call's arguments, so mode, inftype and scmname affect the
    // server's selection only on a call in which OldList really sends.
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kSelectorRequestSize);
        if (request) {
            // Both selectors are cut to 16 bits, so values have to fit: 65537 would go out as 1.
            request.writer().U16(kWord1At, static_cast<uint16_t>(inftype));
            request.writer().U16(kWord2At, static_cast<uint16_t>(mode));
            if (mode == 0)
                request.writer().FixedText(kParamsAt, kNameWidth, TextOf(scmname));
        }
        return c.Synchronous(std::move(request), answer);
    };
    // Everything is decoded into locals first, and the outputs are written only when the whole
    // record has been read. A record that fails halfway thus leaves the caller's variables
    // unchanged. The size argument is unused because these records have a fixed length.
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        int16_t total = 0;
        uint32_t numbers[7] = {};
        std::string table, schema, text;
        // The count comes from a fixed place in the block, whereas all other offsets are relative
        // to the record at at. Has checks the full 368 bytes before any field is taken.
        bool ok = block.I16(kCountAt, &total) && block.Has(at, kTableRecordSize) &&
                  block.Text(at + 4, kNameWidth, &table) && block.Text(at + 44, kNameWidth, &schema) &&
                  block.Text(at + 84, kCommentWidth, &text) && block.U32(at, &numbers[0]);
        // The index starts at 1 because number 0 sits at the front of the record. i = 1 reads at
        // 344, right behind the comment (84 + 260), and i = 6 at 364, which ends the record at
        // 368.
        for (size_t i = 1; ok && i < 7; ++i)
            ok = block.U32(at + 340 + 4 * i, &numbers[i]);
        if (!ok)
            return false;
        *count = total;
        // In mode 0 the schema name was the caller's own input and is left alone.
        if (mode == 1)
            CopyText(scmname, kNameWidth, schema);
        CopyText(tblname, kNameWidth, table);
        CopyText(comment, kCommentWidth, text);
        PutNumbers({number0, number1, number2, number3, number4, number5, number6}, numbers);
        return true;
    };
    // The list state holds its read index inside the block, at kReadIndexAt, which is why the
    // layout names that offset.
    OldList(call, OldListLayout{kReadIndexAt, 0, true}, op, ca, send, read);
}

// Steps through the tables with the newer form 1 list, one record per call, into buffers of 40
// bytes for tblname and 260 for comment. Unlike DICAPInfTable it sends the name whatever the mode
// is, and its records carry no schema name.
extern "C" void DICAPGetTableList(PUMCVT* cv, int32_t* rcode, int32_t /*unused1*/, int32_t /*unused2*/, int32_t op,
                                  void** ca, int32_t mode, const char* SchemaAliasName, int32_t* count,
                                  int32_t* number0, char* tblname, char* comment, int32_t* number1, int32_t* number2,
                                  int32_t* number3, int32_t* number4, int32_t* number5, int32_t* number6,
                                  int32_t* number7, char* MsgID, char* MsgText) {
    Call call(cv, kGetTableListRow, rcode, MsgID, MsgText, false);
    // *ca is read for the trace before anything else happens, so ca must point to a valid variable
    // even on the first call of a list.
    call.TraceEntry("op=%ld ca=%p mode=%ld SchemaAliasName=%s\n", op, reinterpret_cast<intptr_t>(*ca), mode,
                    reinterpret_cast<intptr_t>(Shown(SchemaAliasName)));
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kSelectorRequestSize);
        if (request) {
            request.writer().U16(kWord1At, static_cast<uint16_t>(mode));
            request.writer().FixedText(kParamsAt, kNameWidth, TextOf(SchemaAliasName));
        }
        return c.Synchronous(std::move(request), answer);
    };
    // As in DICAPInfTable, the outputs are written only after every field has been decoded. The
    // record's length is not reported here since Form1Layout already carries the stride.
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        int16_t total = 0;
        uint32_t numbers[8] = {};
        std::string table, text;
        bool ok = block.I16(kCountAt, &total) && block.U32(at, &numbers[0]) &&
                  block.Text(at + 4, kNameWidth, &table) && block.Text(at + 44, kCommentWidth, &text);
        // Without a schema name the comment starts at 44 and ends at 304, so i = 1 reads at 304
        // and i = 7 at 328.
        for (size_t i = 1; ok && i < 8; ++i)
            ok = block.U32(at + 300 + 4 * i, &numbers[i]);
        if (!ok)
            return false;
        *count = total;
        CopyText(tblname, kNameWidth, table);
        CopyText(comment, kCommentWidth, text);
        PutNumbers({number0, number1, number2, number3, number4, number5, number6, number7}, numbers);
        return true;
    };
    ListForm1(call, Form1Layout{false, kTableListStride}, op, ca, send, read);
}

// The same one-record-per-call walk as DICAPGetTableList, but without any selection: the request
// has no parameters, so the send lambda captures nothing. text1 needs 132 bytes, text2 260 and the
// three names 40 each.
extern "C" void DICAPGetNoneRegTblList(PUMCVT* cv, int32_t* rcode, int32_t /*unused1*/, int32_t /*unused2*/,
                                       int32_t op, void** ca, int32_t* count, char* text1, int32_t* number1,
                                       int32_t* number2, char* name1, char* name2, char* text2, int32_t* number3,
                                       int32_t* number4, char* name3, char* MsgID, char* MsgText) {
    Call call(cv, kNoneRegTblListRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld ca=%p\n", op, reinterpret_cast<intptr_t>(*ca));
    const auto send = [](Call& c, AnswerChain* answer) {
        return c.Synchronous(c.NewRequest(kBareRequestSize), answer);
    };
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        int16_t total = 0;
        uint32_t numbers[4] = {};
        std::string t1, n1, n2, t2, n3;
        // The fields fill the record without a gap: text 0 to 132, two numbers to 140, two names
        // to 220, text to 480, two numbers to 488 and the last name to 528, which is
        // kNoneRegStride. The chain stops at the first field that cannot be read, before any
        // output is touched.
        if (!block.I16(kCountAt, &total) || !block.Text(at, kResourceWidth, &t1) || !block.U32(at + 132, &numbers[0]) ||
            !block.U32(at + 136, &numbers[1]) || !block.Text(at + 140, kNameWidth, &n1) ||
            !block.Text(at + 180, kNameWidth, &n2) || !block.Text(at + 220, kCommentWidth, &t2) ||
            !block.U32(at + 480, &numbers[2]) || !block.U32(at + 484, &numbers[3]) ||
            !block.Text(at + 488, kNameWidth, &n3))
            return false;
        *count = total;
        CopyText(text1, kResourceWidth, t1);
        CopyText(name1, kNameWidth, n1);
        CopyText(name2, kNameWidth, n2);
        CopyText(text2, kCommentWidth, t2);
        CopyText(name3, kNameWidth, n3);
        // The pointers are listed in wire order, not by their place between the texts in the
        // signature.
        PutNumbers({number1, number2, number3, number4}, numbers);
        return true;
    };
    ListForm1(call, Form1Layout{false, kNoneRegStride}, op, ca, send, read);
}

// Sends the new comment behind the two names and takes nothing from the answer but the outcome.
extern "C" void DICAPUpdateTableInfo(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname,
                                     const char* comment, char* MsgID, char* MsgText) {
    Call call(cv, kUpdateTableInfoRow, rcode, MsgID, MsgText);
    Request request = TableRequest(call, kUpdateTableInfoSize, scmname, tblname);
    // TableRequest may hand back an empty request, so the comment is added only after this test;
    // Synchronous is called either way.
    if (request)
        request.writer().FixedText(kUpdateCommentAt, kCommentWidth, TextOf(comment));
    AnswerChain answer;
    call.Synchronous(std::move(request), &answer);
}

// The count is set to 0 before the request goes out, so the caller reads 0 after a failed transfer
// or a malformed answer and never a stale number.
extern "C" void DICAPUpdateTableRecNum(PUMCVT* cv, int32_t* rcode, const char* scmname, const char* tblname,
                                       int32_t* recordCount, char* MsgID, char* MsgText) {
    Call call(cv, kUpdateTableRecNumRow, rcode, MsgID, MsgText);
    *recordCount = 0;
    AnswerChain answer;
    if (!call.Synchronous(TableRequest(call, kTableDescSize, scmname, tblname), &answer))
        return;
    uint32_t n = 0;
    // The count is the first parameter word of the answer, in the place where the request had the
    // schema name.
    if (!BlockReader(answer.first()).U32(kParamsAt, &n))
        return call.Malformed();
    *recordCount = static_cast<int32_t>(n);
}

// The alias and both tables are laid out by ResourceRequest at 456, 496 and 536. The order
// firstTable, secondTable is all that tells the two apart in the request.
extern "C" void DICAPDivertTableInfo(PUMCVT* cv, int32_t* rcode, const char* ResourceName,
                                     const char* SchemaAliasName, const char* firstTable, const char* secondTable,
                                     char* MsgID, char* MsgText) {
    Call call(cv, kDivertTableInfoRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    call.Synchronous(ResourceRequest(call, kDivertSize, ResourceName, {SchemaAliasName, firstTable, secondTable}),
                     &answer);
}

namespace lumvw {
namespace {

// Numbers 1 to 8 and texts 1 and 2 of a table-information record.
struct TableInfoOut {
    // Both users fill this struct by position in braces, so the members must keep this order:
    // eight number pointers, then the two texts. The struct owns none of the memory; it only
    // writes through the caller's pointers.
    int32_t* numbers[8];
    char* text1;
    char* text2;
    // Called by ListForm2 for one record. These records vary in length, so ReadVariableRecord also
    // reports through size how far the list has to step.
    bool operator()(const BlockReader& block, size_t at, size_t* size) const {
        uint32_t values[8];
        std::string texts[2];
        // No counts are passed, so the extents of the two arrays are what states the record's
        // shape: eight numbers and two texts. Changing an extent changes how the block is parsed.
        if (!ReadVariableRecord(block, at, values, texts, size))
            return false;
        // Written through directly, so all eight pointers must be valid. Nothing is stored until
        // the record has been read in full.
        for (size_t i = 0; i < 8; ++i)
            *numbers[i] = static_cast<int32_t>(values[i]);
        PutTexts({text1, text2}, texts, LUMVW_TEXT_SIZE);
        return true;
    }
};

} // namespace
} // namespace lumvw

// One call yields one record of a form 2 list. It takes no op, and as there is no job id to hand
// out, SendForm2 gets a null pointer in that place. Both text buffers must hold LUMVW_TEXT_SIZE
// bytes.
extern "C" void DICAPGetTableInfo(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* done, int32_t* total,
                                  const char* scmname, char* text1, char* text2, int32_t* number1, int32_t* number2,
                                  int32_t* number3, int32_t* number4, int32_t* number5, int32_t* number6,
                                  int32_t* number7, int32_t* number8, char* MsgID, char* MsgText) {
    Call call(cv, kGetTableInfoRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("ca=%p\n", reinterpret_cast<intptr_t>(*ca));
    const auto send = [&](Call& c, AnswerChain* answer) {
        return SendForm2(c, NameRequest(c, kTableInfoSize, scmname), answer, {5, "(VWGTTBIF)answer block", true},
                         nullptr, done);
    };
    const TableInfoOut read{{number1, number2, number3, number4, number5, number6, number7, number8}, text1, text2};
    ListForm2(call, kReadToEnd, 0, ca, send, read);
    // The total comes from the list state behind ca, so it is asked for only after ListForm2 has
    // succeeded. On failure *total keeps the caller's value.
    if (call.ok())
        *total = static_cast<int32_t>(Form2Total(ca));
}

// DICAPGetTableInfo with a narrower selection: two selectors and a second name are added to the
// request, while the records and the list handling are the same.
extern "C" void DICAPGetTableInfoEx(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* done, int32_t* total,
                                    const char* scmname, int32_t selector1, int32_t selector2, const char* secondName,
                                    char* text1, char* text2, int32_t* number1, int32_t* number2, int32_t* number3,
                                    int32_t* number4, int32_t* number5, int32_t* number6, int32_t* number7,
                                    int32_t* number8, char* MsgID, char* MsgText) {
    Call call(cv, kGetTableInfoExRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("ca=%p\n", reinterpret_cast<intptr_t>(*ca));
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = TableRequest(c, kTableInfoExSize, scmname, secondName);
        if (request) {
            // The words run against the parameter order: selector2 goes first. Reordering them to
            // look like the signature would exchange the two selectors for the server.
            request.writer().U16(kWord1At, static_cast<uint16_t>(selector2));
            request.writer().U16(kWord2At, static_cast<uint16_t>(selector1));
        }
        return SendForm2(c, std::move(request), answer, {5, "(VWGTTBEX)answer block", true}, nullptr, done);
    };
    const TableInfoOut read{{number1, number2, number3, number4, number5, number6, number7, number8}, text1, text2};
    ListForm2(call, kReadToEnd, 0, ca, send, read);
    if (call.ok())
        *total = static_cast<int32_t>(Form2Total(ca));
}

// Lists table names for a resource and schema, one per call. op 2 closes the list; done and jobId
// are passed on to SendForm2, which sends the request.
extern "C" void DICAPGetUnCreateTableList(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t op,
                                          void** ca, const char* resrcname, const char* scmname, int32_t* recno,
                                          char* tblname, char* MsgID, char* MsgText) {
    Call call(cv, kUnCreateTableListRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld resrcname=%s scmname=%s\n", op, reinterpret_cast<intptr_t>(Shown(resrcname)),
                    reinterpret_cast<intptr_t>(Shown(scmname)));
    // Comes before any step that can fail, because the log line at the end prints both variables
    // whatever the outcome.
    ClearOuts({tblname}, {recno});
    const auto send = [&](Call& c, AnswerChain* answer) {
        return SendForm2(c, ResourceRequest(c, kResourceTablesSize, resrcname, {scmname}), answer,
                         {9, "(VWGTUCTL)answer block"}, jobId, done);
    };
    // The record has no length of its own to report, so the fixed step of 40 is set here to bring
    // the list to the next name.
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        std::string name;
        if (!block.Text(at, kNameWidth, &name))
            return false;
        CopyText(tblname, kNameWidth, name);
        *size = kUnCreateTableStride;
        return true;
    };
    ListForm2(call, kClosedBy2, op, ca, send, read);
    // recno receives the total of the list, not the position of the record just read. A closing
    // call skips this and leaves the value from ClearOuts.
    if (call.ok() && op != 2)
        *recno = static_cast<int32_t>(Form2Total(ca));
    LumcErrorLog_Dump0(1, kUnCreateTableListRow.logSource, 0, "(DICAPGetUnCreateTableList) recno=%ld tblname=%s\n",
                       *recno, reinterpret_cast<intptr_t>(tblname), 0, 0, 0);
}

// Returns the check result of one table per call, with the states as numbers and the name as text.
// TableName must hold LUMVW_TEXT_SIZE bytes, more than a name field's width may suggest, since the
// text comes from a variable-length record.
extern "C" void DICAPCheckTableList(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t op,
                                    void** ca, const char* ResourceName, const char* SchemaAliasName,
                                    int32_t* number0, char* TableName, int32_t* DBType, int32_t* OpenMode,
                                    int32_t* UnMatchMode, int32_t* DBStatus, char* MsgID, char* MsgText) {
    Call call(cv, kCheckTableListRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld ca=%p ResourceName=%s SchemaAliasName=%s\n", op, reinterpret_cast<intptr_t>(*ca),
                    reinterpret_cast<intptr_t>(Shown(ResourceName)),
                    reinterpret_cast<intptr_t>(Shown(SchemaAliasName)));
    const auto send = [&](Call& c, AnswerChain* answer) {
        return SendForm2(c, ResourceRequest(c, kResourceTablesSize, ResourceName, {SchemaAliasName}), answer,
                         {5, "(VWCKTBLS)answer block", true}, jobId, done);
    };
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        uint32_t numbers[5];
        // An array of one, because ReadVariableRecord takes its texts as an array.
        std::string name[1];
        if (!ReadVariableRecord(block, at, numbers, name, size))
            return false;
        PutNumbers({number0, DBType, OpenMode, UnMatchMode, DBStatus}, numbers);
        CopyText(TableName, LUMVW_TEXT_SIZE, name[0]);
        return true;
    };
    ListForm2(call, kClosedBy2, op, ca, send, read);
    // Nothing presets the outputs in this function, so they are logged only when a record has been
    // read; after a failure or a closing call they would be whatever the caller had in them.
    if (call.ok() && op != 2)
        LumcErrorLog_Dump0(1, kCheckTableListRow.logSource, 0,
                           "(DICAPCheckTableList) DBType=%ld OpenMode=%ld UnMatchMode=%ld DBStatus=%ld TableName=%s\n",
                           *DBType, *OpenMode, *UnMatchMode, *DBStatus, reinterpret_cast<intptr_t>(TableName));
}

// The counterpart of DICAPCheckTableList for a single table: TableName is an input here, sent at
// 496, and each record describes one item.
extern "C" void DICAPCheckTableInfo(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t op,
                                    void** ca, const char* ResourceName, const char* SchemaAliasName,
                                    const char* TableName, int32_t* number0, char* ItemName, char* text3, char* text2,
                                    char* text4, int32_t* number1, int32_t* number2, int32_t* number3,
                                    int32_t* number4, int32_t* number5, int32_t* number6, int32_t* number7,
                                    int32_t* OpenMode, int32_t* UnMatchMode, int32_t* DBStatus, int32_t* number8,
                                    int32_t* number9, char* MsgID, char* MsgText) {
    Call call(cv, kCheckTableInfoRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld ca=%p ResourceName=%s SchemaAliasName=%s TableName=%s\n", op,
                    reinterpret_cast<intptr_t>(*ca), reinterpret_cast<intptr_t>(Shown(ResourceName)),
                    reinterpret_cast<intptr_t>(Shown(SchemaAliasName)), reinterpret_cast<intptr_t>(Shown(TableName)));
    const auto send = [&](Call& c, AnswerChain* answer) {
        return SendForm2(c, ResourceRequest(c, kResourceTableSize, ResourceName, {SchemaAliasName, TableName}), answer,
                         {5, "(VWCKTBIF)answer block", true}, jobId, done);
    };
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        uint32_t numbers[13];
        std::string texts[4];
        if (!ReadVariableRecord(block, at, numbers, texts, size))
            return false;
        // Wire order: number0 to number7 are values 0 to 7, the three states are 8 to 10, and
        // number8 and number9 close the record as 11 and 12.
        PutNumbers({number0, number1, number2, number3, number4, number5, number6, number7, OpenMode, UnMatchMode,
                    DBStatus, number8, number9},
                   numbers);
        // The second text of the record goes to text2 and the third to text3, although the
        // signature lists text3 first. Each buffer must hold LUMVW_TEXT_SIZE bytes.
        PutTexts({ItemName, text2, text3, text4}, texts, LUMVW_TEXT_SIZE);
        return true;
    };
    ListForm2(call, kClosedBy2, op, ca, send, read);
    // The same condition as in DICAPCheckTableList: the variables are dereferenced for the log
    // only after a successful read.
    if (call.ok() && op != 2)
        LumcErrorLog_Dump0(1, kCheckTableInfoRow.logSource, 0,
                           "(DICAPCheckTableInfo) ItemName=%s OpenMode=%ld UnMatchMode=%ld DBStatus=%ld\n",
                           reinterpret_cast<intptr_t>(ItemName), *OpenMode, *UnMatchMode, *DBStatus, 0);
}
