// The newer item calls: the item information lists DICAPGetItemInfo and DICAPGetItemInfoEx, the item
// list DICAPGetItemList, the column list of a data source's table DICAPGetDBItemList, and
// DICAPUpdateItemInfo.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   2103 DICAPGetItemInfo     404  schema name (40) 324, table name (40) 364
//   2106 DICAPGetItemInfoEx   444  u16 320, u16 322, schema name 324, table name 364, third name 404
//   2260 DICAPGetItemList     452  u16 mode 320, SchemaAliasName (40) 324, TableName (40) 364
//   2223 DICAPGetDBItemList   992  u32 SiteKind 324, DataSourceName (132) 328, u32 DBKindCode 460,
//                                  SchemaIDName (260) 464, SchemaRealName (132) 724, TableName (136) 856
//   2271 DICAPUpdateItemInfo  1016 names (40) at 324, 364, 404; texts 444 (260), 704 (52), 756 (260)
// Answers: 2103 and 2106 list form 2, layout B (records: nine u32, five length-prefixed texts);
// 2260 list form 1 of 496-byte records; 2223 list form 1 of 148-byte records.
#include <string>

#include "dic_list.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// The item information lists trace their own lines (the entry line has no blank behind "start.").
constexpr FunctionRow kGetItemInfoRow{"DICAPGetItemInfo", 2103, kR5, false, Memory::kText80, "VWGTITIF"};
// Both item information rows use kR5, and both calls send through Asynchronous in ItemInfoList.
// The kR3 and kR1 rows here belong to calls that send with Synchronous, so a change of the way of
// sending also concerns the variant.
constexpr FunctionRow kGetItemInfoExRow{"DICAPGetItemInfoEx", 2106, kR5, false, Memory::kText80, "VWGTITEX"};
constexpr FunctionRow kGetItemListRow{"DICAPGetItemList", 2260, kR3,       true, Memory::kText, "VWGTITLS",
                                      PathSource::kCopy,  0,    "vwgtitls"};
constexpr FunctionRow kGetDBItemListRow{"DICAPGetDBItemList", 2223, kR3,       true, Memory::kText, "VWGTDBIT",
                                        PathSource::kCopy,    0,    "vwgtdbit"};
constexpr FunctionRow kUpdateItemInfoRow{"DICAPUpdateItemInfo", 2271, kR1, false, Memory::kText, "VWUPITIF"};

// Request names take 40 bytes, so the name fields follow one another without a gap: 324 + 40 = 364
// and 364 + 40 = 404.
constexpr size_t kNameWidth = 40;
constexpr size_t kSecondNameAt = 364;
constexpr size_t kThirdNameAt = 404;
constexpr uint32_t kItemInfoSize = 404;
// 404 bytes plus 40 for the third name. ItemInfoList also compares a request's size with this
// value to decide whether to write the selectors and the third name, so it must stay different
// from kItemInfoSize.
constexpr uint32_t kItemInfoExSize = 444;
constexpr Form2Layout kItemInfoList{Form2Counters::kB, 0};
constexpr size_t kItemInfoNumbers = 9;
constexpr size_t kItemInfoTexts = 5;
// Used for a trace line alone; the record reader gets its offset from ListForm2.
constexpr int32_t kItemInfoHeaderSize = 340; // where the records of each block begin

// The second name ends at 364 + 40 = 404, so the last 48 bytes are not filled by the call and stay
// zero.
constexpr uint32_t kItemListSize = 452;
// The last number of a record starts at 492 and takes 4 bytes, which gives 496. With another
// stride the second record of a block would already be read from a shifted offset.
constexpr int32_t kItemListStride = 496;
constexpr uint32_t kDBItemListSize = 992;
constexpr int32_t kDBItemListStride = 148;
// The fields from here to the table name lie back to back: 324 + 4 = 328, 328 + 132 = 460, 460 + 4
// = 464, 464 + 260 = 724, 724 + 132 = 856, and 856 + 136 = 992 is the request size. Widening one
// moves those behind it.
constexpr size_t kSiteKindAt = 324;
constexpr size_t kDataSourceAt = 328;
constexpr size_t kDBKindAt = 460;
constexpr size_t kSchemaIdAt = 464;
constexpr size_t kSchemaRealAt = 724;
constexpr size_t kDBTableAt = 856;
constexpr size_t kDataSourceWidth = 132;
constexpr size_t kSchemaIdWidth = 260;
constexpr size_t kSchemaRealWidth = 132;
constexpr size_t kDBTableWidth = 136;

// Three names end at 404 + 40 = 444, then the texts follow without a gap: 444 + 260 = 704, 704 +
// 52 = 756, 756 + 260 = 1016.
constexpr uint32_t kUpdateItemInfoSize = 1016;
// The three texts of DICAPUpdateItemInfo: the widths of the item record's texts at 124, 392, 700.
constexpr size_t kInfoText1At = 444;
constexpr size_t kInfoText1Width = 260;
constexpr size_t kInfoText2At = 704;
constexpr size_t kInfoText2Width = 52;
constexpr size_t kInfoText3At = 756;
constexpr size_t kInfoText3Width = 260;

// Turns a text into a trace argument. A null pointer becomes the empty string, so a %s in the
// format has a valid string to print.
intptr_t Arg(const char* text) {
    return reinterpret_cast<intptr_t>(text != nullptr ? text : "");
}

// The out-parameters of one item information record, by record order.
struct ItemInfoOut {
    // ItemInfoList stores through this pointer and the nine number pointers without a null test,
    // so callers must supply storage for them.
    int32_t* total;
    int32_t* number[kItemInfoNumbers];
    char* text[kItemInfoTexts];
};

// The request of an item information list: 404 bytes with the schema and table name, or 444 with
// the two selectors and the third name as well.
struct ItemInfoRequest {
    uint32_t size;
    const char* schemaName;
    const char* tableName;
    int32_t selector320 = 0;
    int32_t selector322 = 0;
    const char* thirdName = nullptr;
};

// The item information list shared by the two calls.
void ItemInfoList(PUMCVT* cv, const FunctionRow& row, int32_t* rcode, void** ca, uint32_t* done,
                  const ItemInfoRequest& request, const ItemInfoOut& out, char* MsgID, char* MsgText) {
    Call call(cv, row, rcode, MsgID, MsgText, false);
    const std::string tag = "(" + std::string(row.module) + ")";
    // Reads *ca, so ca must point to a variable even if the anchor in it is still null.
    PUMCJDBG(3, ("<<" + std::string(row.module) + ">> start..ca=%ld \n").c_str(), reinterpret_cast<intptr_t>(*ca), 0, 0,
             0, 0);
    // An empty request skips the writes but is still returned; send passes it on to Asynchronous,
    // whose result decides whether the list goes on.
    const auto build = [&request](Call& c) {
        Request block = c.NewRequest(request.size);
        if (block) {
            BlockWriter& w = block.writer();
            w.FixedText(kParamsAt, kNameWidth, TextOf(request.schemaName));
            w.FixedText(kSecondNameAt, kNameWidth, TextOf(request.tableName));
            if (request.size == kItemInfoExSize) {
                // The selectors arrive as 32-bit values but travel as 16 bits, so the upper half
                // is lost: 65537 is sent as 1, and -1 as 0xFFFF.
                w.U16(kWord1At, static_cast<uint16_t>(request.selector320));
                w.U16(kWord2At, static_cast<uint16_t>(request.selector322));
                w.FixedText(kThirdNameAt, kNameWidth, TextOf(request.thirdName));
            }
        }
        return block;
    };
    // The answer is traced after Asynchronous has succeeded, because the lines below walk the
    // chain from its first block. The dumps are for tracing and do not move the position of the
    // list.
    const auto send = [&](Call& c, AnswerChain* answer) {
        if (!c.Asynchronous(build(c), answer, nullptr, done))
            return false;
        PUMCJDBG(5, (tag + "after reqstr.rbuff=0x%08lx\n").c_str(), reinterpret_cast<intptr_t>(answer->first()), 0, 0,
                 0, 0);
        PUMCJDBG(5, (tag + "before dump\n").c_str(), 0, 0, 0, 0, 0);
        const std::string title = tag + "answer block";
        for (void* block = answer->first(); block != nullptr; block = LumcGetNextBlock(block))
            PUMCJDMP(5, title.c_str(), block, static_cast<int32_t>(BlockReader(block).length()));
        PUMCJDBG(5, (tag + "size of header=%ld\n").c_str(), kItemInfoHeaderSize, 0, 0, 0, 0);
        return true;
    };
    // Parses one record into local variables and stores to the caller after the parse has
    // succeeded, so a failed read leaves the outputs as they were. The size pointer goes through
    // to ReadVariableRecord, since records with length-prefixed texts have no fixed stride.
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        uint32_t numbers[kItemInfoNumbers];
        std::string texts[kItemInfoTexts];
        if (!ReadVariableRecord(block, at, numbers, texts, size))
            return false;
        // The list has read the total before it reads a record.
        *out.total = static_cast<int32_t>(Form2Total(ca));
        for (size_t i = 0; i < kItemInfoNumbers; ++i)
            *out.number[i] = static_cast<int32_t>(numbers[i]);
        // Each text buffer of the caller must hold LUMVW_TEXT_SIZE bytes, as that is the limit
        // given to CopyText whatever the length in the record.
        for (size_t i = 0; i < kItemInfoTexts; ++i)
            CopyText(out.text[i], LUMVW_TEXT_SIZE, texts[i]);
        return true;
    };
    // Neither item information call has an op parameter, so a constant 0 stands where the form 1
    // lists pass theirs.
    ListForm2(call, kItemInfoList, 0, ca, send, read);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

// The parameters are not in record order: text3 comes before the first number and text2 behind the
// second. The braces below sort them back, because ItemInfoList assigns texts and numbers by
// index.
extern "C" void DICAPGetItemInfo(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* done, int32_t* total,
                                 const char* schemaName, const char* tableName, char* text1, char* text3,
                                 int32_t* number1, int32_t* number2, char* text2, char* text4, int32_t* number3,
                                 int32_t* number4, int32_t* number5, int32_t* number6, int32_t* number7,
                                 int32_t* number8, int32_t* number9, char* text5, char* MsgID, char* MsgText) {
    ItemInfoList(cv, kGetItemInfoRow, rcode, ca, done, {kItemInfoSize, schemaName, tableName},
                 {total,
                  {number1, number2, number3, number4, number5, number6, number7, number8, number9},
                  {text1, text2, text3, text4, text5}},
                 MsgID, MsgText);
}

// The selector for offset 322 comes before the one for 320 in this signature, while
// ItemInfoRequest expects 320 first. Both are int32_t, so swapping them would compile without a
// complaint.
extern "C" void DICAPGetItemInfoEx(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* done, int32_t* total,
                                   const char* schemaName, int32_t selector322, int32_t selector320,
                                   const char* tableName, const char* thirdName, char* text1, char* text3,
                                   int32_t* number1, int32_t* number2, char* text2, char* text4, int32_t* number3,
                                   int32_t* number4, int32_t* number5, int32_t* number6, int32_t* number7,
                                   int32_t* number8, int32_t* number9, char* text5, char* MsgID, char* MsgText) {
    ItemInfoList(cv, kGetItemInfoExRow, rcode, ca, done,
                 {kItemInfoExSize, schemaName, tableName, selector320, selector322, thirdName},
                 {total,
                  {number1, number2, number3, number4, number5, number6, number7, number8, number9},
                  {text1, text2, text3, text4, text5}},
                 MsgID, MsgText);
}

// Hands out one record per call through ListForm1. The two unused pointers are not written, and
// the digits in the output names are the offsets of the fields in the 496-byte record.
extern "C" void DICAPGetItemList(PUMCVT* cv, int32_t* rcode, int32_t* /*unused1*/, int32_t* /*unused2*/, int32_t op,
                                 void** ca, int32_t mode, const char* SchemaAliasName, const char* TableName,
                                 int32_t* count, int32_t* number0, char* itemName, char* text124, char* text392,
                                 char* text444, int32_t* number464, int32_t* number468, int32_t* number472,
                                 int32_t* number484, int32_t* number476, int32_t* number480, int32_t* number488,
                                 int32_t* number492, int32_t* number384, int32_t* number388, char* MsgID,
                                 char* MsgText) {
    Call call(cv, kGetItemListRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%d ca=%08lx mode=%d\n", op, reinterpret_cast<intptr_t>(*ca), mode);
    LumcErrorLog_Dump0(1, kGetItemListRow.logSource, 0, "%s start. SchemaAliasName=%s TableName=%s\n",
                       Arg("(DICAPGetItemList)"), Arg(SchemaAliasName), Arg(TableName), 0, 0);
    // The lambda takes mode and the names by reference and reads them when ListForm1 calls it,
    // which is while this function is still running.
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kItemListSize);
        if (request) {
            request.writer().U16(kWord1At, static_cast<uint16_t>(mode));
            request.writer().FixedText(kParamsAt, kNameWidth, TextOf(SchemaAliasName));
            request.writer().FixedText(kSecondNameAt, kNameWidth, TextOf(TableName));
        }
        return c.Synchronous(std::move(request), answer);
    };
    // Reads the whole record into locals first and writes the outputs afterwards, so a failed read
    // at any offset leaves the caller's variables unchanged. The third parameter has no name
    // because the stride is fixed.
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        // Record offsets of the numbers in the order of their out-parameters.
        constexpr size_t kNumberAt[11] = {0, 464, 468, 472, 484, 476, 480, 488, 492, 384, 388};
        // The width serves twice: as the length of the field in the record and as the limit of the
        // copy to the caller. The output buffers therefore need 40, 260, 52 and 20 bytes.
        struct Text {
            size_t at, width;
            char* out;
            std::string value;
        } texts[] = {{4, 40, itemName, {}}, {124, 260, text124, {}}, {392, 52, text392, {}}, {444, 20, text444, {}}};
        int16_t records = 0;
        uint32_t numbers[11];
        if (!block.I16(kCountAt, &records))
            return false;
        for (size_t i = 0; i < 11; ++i)
            if (!block.U32(at + kNumberAt[i], &numbers[i]))
                return false;
        for (Text& t : texts)
            if (!block.Text(at + t.at, t.width, &t.value))
                return false;
        // Runs parallel to kNumberAt, index by index: entry 4 reads offset 484 and goes to
        // number484, ahead of 476 and 480. A change in one array needs the same change in the
        // other.
        int32_t* outs[11] = {number0,   number464, number468, number472, number484, number476,
                             number480, number488, number492, number384, number388};
        *count = records;
        for (size_t i = 0; i < 11; ++i)
            *outs[i] = static_cast<int32_t>(numbers[i]);
        for (const Text& t : texts)
            CopyText(t.out, t.width, t.value);
        return true;
    };
    ListForm1(call, Form1Layout{false, kItemListStride}, op, ca, send, read);
}

// Works like DICAPGetItemList, with a request that describes the data source and a shorter record:
// one column name and four numbers.
extern "C" void DICAPGetDBItemList(PUMCVT* cv, int32_t* rcode, int32_t* /*unused1*/, int32_t* /*unused2*/, int32_t op,
                                   void** ca, int32_t SiteKind, const char* DataSourceName, int32_t DBKindCode,
                                   const char* SchemaIDName, const char* SchemaRealName, const char* TableName,
                                   int32_t* count, char* columnName, int32_t* number132, int32_t* number136,
                                   int32_t* number140, int32_t* number144, char* MsgID, char* MsgText) {
    Call call(cv, kGetDBItemListRow, rcode, MsgID, MsgText, false);
    // The entry line takes four values; the schema's real name and the table name follow in the
    // log call below.
    call.TraceEntry("SiteKind=%d DataSourceName=%s DBKindCode=%d SchemaIDName=%s\n", SiteKind, Arg(DataSourceName),
                    DBKindCode, Arg(SchemaIDName));
    LumcErrorLog_Dump0(1, kGetDBItemListRow.logSource, 0, "SchemaRealName=%s TableName=%s\n", Arg(SchemaRealName),
                       Arg(TableName), 0, 0, 0);
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kDBItemListSize);
        if (request) {
            BlockWriter& w = request.writer();
            w.U32(kSiteKindAt, static_cast<uint32_t>(SiteKind));
            w.FixedText(kDataSourceAt, kDataSourceWidth, TextOf(DataSourceName));
            w.U32(kDBKindAt, static_cast<uint32_t>(DBKindCode));
            w.FixedText(kSchemaIdAt, kSchemaIdWidth, TextOf(SchemaIDName));
            w.FixedText(kSchemaRealAt, kSchemaRealWidth, TextOf(SchemaRealName));
            w.FixedText(kDBTableAt, kDBTableWidth, TextOf(TableName));
        }
        return c.Synchronous(std::move(request), answer);
    };
    // The count comes from the block and the rest from the record at the given offset. As in the
    // item list, nothing is stored before the last read has succeeded.
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        constexpr size_t kColumnNameWidth = 132;
        int16_t records = 0;
        uint32_t numbers[4];
        std::string name;
        if (!block.I16(kCountAt, &records) || !block.Text(at, kColumnNameWidth, &name))
            return false;
        // The numbers follow the 132-byte name directly, at 132, 136, 140 and 144, and end at the
        // stride of 148.
        for (size_t i = 0; i < 4; ++i)
            if (!block.U32(at + kColumnNameWidth + 4 * i, &numbers[i]))
                return false;
        *count = records;
        // columnName must hold 132 bytes, the full width of the field.
        CopyText(columnName, kColumnNameWidth, name);
        int32_t* outs[4] = {number132, number136, number140, number144};
        for (size_t i = 0; i < 4; ++i)
            *outs[i] = static_cast<int32_t>(numbers[i]);
        return true;
    };
    ListForm1(call, Form1Layout{false, kDBItemListStride}, op, ca, send, read);
}

// Sends one request and returns no data apart from the return code and the message, which are
// given to Call at the start.
extern "C" void DICAPUpdateItemInfo(PUMCVT* cv, int32_t* rcode, const char* name1, const char* name2, const char* name3,
                                    const char* text1, const char* text2, const char* text3, char* MsgID,
                                    char* MsgText) {
    Call call(cv, kUpdateItemInfoRow, rcode, MsgID, MsgText, false);
    Request request = call.NewRequest(kUpdateItemInfoSize);
    if (request) {
        BlockWriter& w = request.writer();
        w.FixedText(kParamsAt, kNameWidth, TextOf(name1));
        w.FixedText(kSecondNameAt, kNameWidth, TextOf(name2));
        w.FixedText(kThirdNameAt, kNameWidth, TextOf(name3));
        w.FixedText(kInfoText1At, kInfoText1Width, TextOf(text1));
        w.FixedText(kInfoText2At, kInfoText2Width, TextOf(text2));
        w.FixedText(kInfoText3At, kInfoText3Width, TextOf(text3));
    }
    // The chain is local and its content is not looked at here. The request is moved into
    // Synchronous and must not be used after that.
    AnswerChain answer;
    call.Synchronous(std::move(request), &answer);
}
