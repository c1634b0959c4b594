// DICAPGetDataRecord, the record description of a data item (the server access layer completes a
// data item's description with it); DICAPMakeBasisDict; and DICAPGetDataTypeList, which answers
// from a table of this library and sends nothing.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   2001 DICAPGetDataRecord  452  u16 322, schema name (40) 324, table name (40) 364, data item (48) 404
//        answer: i16 count 34; 326 i16 dtype | 328 u32 value | 332 i16 allcol | 334 i16 deccol | 336 text
//   2002 DICAPMakeBasisDict  328  the op code alone
#include <string>

#include "dic_frame.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Its end line carries the values: both lines are written by the function.
constexpr FunctionRow kGetDataRecordRow{"DICAPGetDataRecord", 2001, kR3, false, Memory::kText, "DIWGTDAT"};
constexpr FunctionRow kMakeBasisDictRow{"DICAPMakeBasisDict", 2002, kR3, false, Memory::kText, "VWMKDICT",
                                        PathSource::kCopy,    9};

constexpr uint32_t kDataRecordSize = 452;
constexpr size_t kNameWidth = 40;
constexpr size_t kTableNameAt = 364;
constexpr size_t kDataItemAt = 404;
constexpr size_t kDataItemWidth = 48;
constexpr size_t kDTypeAt = 326;
constexpr size_t kValueAt = 328;
constexpr size_t kAllColAt = 332;
constexpr size_t kDecColAt = 334;
constexpr size_t kRecordTextAt = 336;
constexpr uint32_t kMakeBasisDictSize = 328;

// DICDataTypeTable: per database kind, its types {type code, longest length or precision,
// largest scale}; -1: no such limit.
struct DataTypeRow {
    int32_t type;
    int32_t length;
    int32_t scale;
};
struct DataTypeKind {
    int32_t kind;
    const DataTypeRow* rows;
    size_t count;
};
constexpr DataTypeRow kKind0[] = {{81, 32000, -1}, {82, 32000, -1}, {91, 16000, -1}, {92, 16000, -1}, {22, -1, -1},
                                  {21, -1, -1},    {40, 18, 18},    {31, 18, 18},    {52, -1, -1}};
constexpr DataTypeRow kKind1[] = {{81, 2000, -1}, {82, 4000, -1}, {40, 38, 38}, {52, -1, -1}};
constexpr DataTypeRow kKind4[] = {{81, 8000, -1}, {82, 8000, -1}, {22, -1, -1}, {21, -1, -1},
                                  {40, 38, 38},   {31, 38, 38},   {52, -1, -1}};
constexpr DataTypeRow kKind7[] = {{81, 32000, -1}, {82, 32000, -1}, {22, -1, -1},
                                  {21, -1, -1},    {31, 38, 38},    {52, -1, -1}};
constexpr DataTypeRow kKind80[] = {{81, 32000, -1}, {82, 32000, -1}, {22, -1, -1}, {21, -1, -1},
                                   {40, 38, 38},    {31, 38, 38},    {52, -1, -1}};
constexpr DataTypeKind kDataTypeTable[] = {
    {0, kKind0, std::size(kKind0)}, {1, kKind1, std::size(kKind1)},    {4, kKind4, std::size(kKind4)},
    {7, kKind7, std::size(kKind7)}, {80, kKind80, std::size(kKind80)},
};

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetDataRecord(PUMCVT* cv, int32_t* rcode, int32_t /*op*/, void** /*ca*/, int32_t value322,
                                   const char* schemaName, const char* tableName, const char* dataItemName,
                                   int32_t* count, int32_t* dtype, int32_t* allcol, int32_t* deccol, char* text,
                                   int32_t* value, char* MsgID, char* MsgText) {
    PUMCJDBG(3, "<<DIWGTDAT>> start.\n", 0, 0, 0, 0, 0);
    {
        Call call(cv, kGetDataRecordRow, rcode, MsgID, MsgText, false);
        Request request = call.NewRequest(kDataRecordSize);
        if (request) {
            BlockWriter& w = request.writer();
            w.U16(kWord2At, static_cast<uint16_t>(value322));
            w.FixedText(kParamsAt, kNameWidth, TextOf(schemaName));
            w.FixedText(kTableNameAt, kNameWidth, TextOf(tableName));
            w.FixedText(kDataItemAt, kDataItemWidth, TextOf(dataItemName));
        }
        AnswerChain answer;
        if (call.Synchronous(std::move(request), &answer)) {
            const BlockReader block(answer.first());
            int16_t n = 0, type = 0, all = 0, dec = 0;
            uint32_t v = 0;
            std::string record;
            // The text runs to its NUL, bounded by the block.
            if (!block.I16(kCountAt, &n) || !block.I16(kDTypeAt, &type) || !block.U32(kValueAt, &v) ||
                !block.I16(kAllColAt, &all) || !block.I16(kDecColAt, &dec) ||
                !block.Text(kRecordTextAt, SIZE_MAX, &record)) {
                call.Malformed();
            } else if (n == 0) {
                call.SetRcode(kRcNoData); // only 0: a negative count is read as records
            } else {
                *count = n;
                *dtype = type;
                *allcol = all;
                *deccol = dec;
                CopyText(text, LUMVW_TEXT_SIZE, record);
                *value = static_cast<int32_t>(v);
            }
        }
    }
    PUMCJDBG(3, "<<DIWGTDAT>> end. rcode=%ld,count=%ld,dtype=%ld,allcol=%ld,deccol=%ld\n", *rcode, *count, *dtype,
             *allcol, *deccol);
}

extern "C" void DICAPMakeBasisDict(PUMCVT* cv, int32_t* rcode, char* MsgID, char* MsgText) {
    Call call(cv, kMakeBasisDictRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    call.Synchronous(call.NewRequest(kMakeBasisDictSize), &answer);
}

extern "C" void DICAPGetDataTypeList(PUMCVT* /*cv*/, int32_t* rcode, int32_t op, int32_t* ca, int32_t DBKindCode,
                                     int32_t /*unused*/, int32_t* typeCode, int32_t* maxLength, int32_t* maxScale,
                                     int32_t* fourth, char* MsgID, char* MsgText) {
    LumcErrorLog_Dump0(1, "vwgtdtls", 0, "(DICAPGetDataTypeList) start. \n", 0, 0, 0, 0, 0);
    *rcode = kRcOk;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    *typeCode = *maxLength = *maxScale = *fourth = 0;
    if (op == 2) {
        *ca = 0;
        return;
    }
    const DataTypeKind* kind = nullptr;
    for (const DataTypeKind& k : kDataTypeTable)
        if (k.kind == DBKindCode)
            kind = &k;
    // A kind without types, an index at the end (or one that no row has) ends the list.
    if (kind == nullptr || *ca < 0 || static_cast<size_t>(*ca) >= kind->count) {
        *rcode = kRcNoData;
        *ca = 0;
        return;
    }
    const DataTypeRow& row = kind->rows[*ca];
    *typeCode = row.type;
    *maxLength = row.length;
    *maxScale = row.scale;
    ++*ca;
}
