// DICAPGetSchemaDesc, DICAPGetSchemaDescEx and DICAPGetSchemaList: the schema calls the server
// access layer makes when it describes the schemas of a saved report.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//    305 DICAPGetSchemaDesc    364  scmname (40) at 324; answer: comment (260) at 324, u32 dbtype at 584
//    307 DICAPGetSchemaDescEx  364  schema name (40) at 324; answer: 324 name (40), 364 second name (256),
//                                   620 text (260), 880 further name (132), u32 kind 1012,
//                                   1016 further text (52), u32 number 1068
//   2258 DICAPGetSchemaList    468  u32 mode 324, u32 DBKindCode 328, ResourceName (136) at 332;
//                                   list form 1 of 624-byte records
#include <string>

#include "dic_list.h"
#include "little_endian.h"
#include "lumvw.h"
#include "schema_calls.h"

namespace lumvw {
namespace {

// 324 + 40: the name field ends exactly where the request ends. DICAPGetRealSchNameEx sends the
// same shape and size.
constexpr uint32_t kSchemaDescSize = 364;
// 332 + 136: the resource name is the last field and fills the request to its end.
constexpr uint32_t kSchemaListSize = 468;
constexpr size_t kNameWidth = 40;

// The width of the descriptive texts in several layouts: the comment at 324 puts the dbtype at 324
// + 260 = 584, and both long texts of a DICAPGetSchemaList record use it too.
constexpr size_t kCommentWidth = 260;
constexpr size_t kDbTypeAt = 584;

// The fields follow each other without a gap, so a changed width moves every later offset: 364 +
// 256 = 620, 620 + 260 = 880, 880 + 132 = 1012, then a 4-byte number, and 1016 + 52 = 1068.
constexpr size_t kExSecondNameAt = 364;
constexpr size_t kExSecondNameWidth = 256;
constexpr size_t kExTextAt = 620;
constexpr size_t kExTextWidth = 260;
constexpr size_t kExFurtherNameAt = 880;
constexpr size_t kExFurtherNameWidth = 132;
constexpr size_t kExKindAt = 1012;
constexpr size_t kExFurtherTextAt = 1016;
constexpr size_t kExFurtherTextWidth = 52;
constexpr size_t kExNumberAt = 1068;

constexpr size_t kListModeAt = 324;
constexpr size_t kListKindAt = 328;
constexpr size_t kListResourceAt = 332;
constexpr size_t kListResourceWidth = 136;
// One number (0), two 40-byte names (4 and 44), two 260-byte texts (84 and 344) and five numbers
// from 604: 604 + 20 = 624. The stride given to ListForm1 has to agree with the record offsets
// below.
constexpr int32_t kListRecordSize = 624;
constexpr size_t kRecAliasAt = 4;
constexpr size_t kRecNameAt = 44;
constexpr size_t kRecText1At = 84;
constexpr size_t kRecCommentAt = 344;
constexpr size_t kRecNumber2At = 604;

} // namespace

// A request of `size` bytes with the name in its first parameter field. `size` may exceed that
// field: DICAPUpdateSchemaInfo asks for 624 bytes and adds its text afterwards. When no request
// could be made the empty one is returned as it is, and callers hand it on to the exchange without
// a test of their own.
Request NameRequest(Call& call, uint32_t size, const char* name) {
    Request request = call.NewRequest(size);
    if (request)
        request.writer().FixedText(kParamsAt, kNameWidth, TextOf(name));
    return request;
}

// Pairs by position: the first pointer gets values[0], the second values[1]. Nothing checks the
// length, so `values` must hold at least as many numbers as there are pointers, and each pointer
// must be valid. Callers use the order of the list to map record order to parameter order.
void PutNumbers(std::initializer_list<int32_t*> outs, const uint32_t* values) {
    for (int32_t* out : outs)
        *out = static_cast<int32_t>(*values++);
}

// Like PutNumbers, paired by position and without a length check. One capacity serves the whole
// list, so buffers of different sizes need CopyText calls of their own, as in
// DICAPGetRealSchNameEx.
void PutTexts(std::initializer_list<char*> outs, const std::string* texts, size_t capacity) {
    for (char* out : outs)
        CopyText(out, capacity, *texts++);
}

// Gives the out-parameters a defined value before the exchange, so that every early return leaves
// empty texts and zeros instead of the caller's old contents.
void ClearOuts(std::initializer_list<char*> texts, std::initializer_list<int32_t*> numbers) {
    // Capacity 1 limits the write to the first byte, which is why buffers of different sizes can
    // share one list.
    for (char* t : texts)
        CopyText(t, 1, {});
    for (int32_t* n : numbers)
        *n = 0;
}

// Looks at the server's own return code inside an answer that arrived. True means the code is 0
// and the parameters may be read. False has two causes, both already reported through `call`: the
// block is too short to hold the code, or the server refused and its code and message were passed
// on.
bool ServerKept(Call& call, const BlockReader& answer) {
    int16_t server = 0;
    if (!answer.I16(kServerRcodeAt, &server)) {
        call.Malformed();
        return false;
    }
    if (server == 0)
        return true;
    // A refusal whose message fields cannot be read is still a refusal: the unreadable part
    // becomes empty and the server's code is set all the same.
    std::string id, text;
    if (!answer.Text(kAnswerIdAt, kAnswerIdWidth, &id))
        id.clear();
    if (!answer.Text(kAnswerTextAt, kAnswerTextWidth, &text))
        text.clear();
    call.CopyMessage(id, text);
    call.SetRcode(server);
    return false;
}

// Fills the hostname out-parameter of the two description calls. A failure of PUMCCRPA gives an
// empty name and is kept local in `rc`, so it does not turn a description already read into an
// error.
void CurrentPathName(PUMCVT* cv, char* out) {
    char name[LUMC_PATH_NAME_SIZE] = "";
    uint32_t rc = 0;
    PUMCCRPA(cv, &rc, name);
    // The size limit keeps the scan inside `name` even if no NUL was written. The view points into
    // this local buffer, so it has to be copied out before the function returns.
    CopyText(out, kHostNameSize, rc == 0 ? TextOf(name, sizeof name) : std::string_view());
}

} // namespace lumvw

using namespace lumvw;

// Three outcomes leave the out-parameters in different states: a failed transfer or a malformed
// answer does not touch them, a server refusal empties the comment and zeroes dbtype, and success
// fills them together with hostname.
extern "C" void DICAPGetSchemaDesc(PUMCVT* cv, int32_t* rcode, const char* scmname, char* scmcomm, int32_t* dbtype,
                                   char* hostname, char* MsgID, char* MsgText) {
    Call call(cv, kGetSchemaDescRow, rcode, MsgID, MsgText, false);
    // The %s needs a real string, so a null name is traced as an empty one.
    call.TraceEntry("scmname=%s\n", reinterpret_cast<intptr_t>(scmname != nullptr ? scmname : ""));
    AnswerChain answer;
    if (!call.Synchronous(NameRequest(call, kSchemaDescSize, scmname), &answer))
        return; // a transfer failure leaves the out-parameters as they were
    const BlockReader block(answer.first());
    // The server's code comes first because the comment and the dbtype are read just when it is 0;
    // a refusal therefore need not carry them.
    if (!ServerKept(call, block)) {
        CopyText(scmcomm, kCommentWidth, {});
        *dbtype = 0;
        return;
    }
    uint32_t type = 0;
    std::string comment;
    // Both fields are read into locals before either is copied, so a block that ends before 588
    // does not leave the caller with a new comment beside an old dbtype.
    if (!block.Text(kParamsAt, kCommentWidth, &comment) || !block.U32(kDbTypeAt, &type))
        return call.Malformed();
    CopyText(scmcomm, kCommentWidth, comment);
    *dbtype = static_cast<int32_t>(type);
    CurrentPathName(cv, hostname);
}

// Sends the same 364-byte name request as DICAPGetSchemaDesc but reads the longer answer, up to
// byte 1072. There is no ServerKept step here, so this function has no branch that empties the
// out-parameters.
extern "C" void DICAPGetSchemaDescEx(PUMCVT* cv, int32_t* rcode, const char* name, char* schemaName,
                                     char* secondName, char* schemaText, char* furtherName, int32_t* kind,
                                     char* furtherText, int32_t* number, char* hostname, char* MsgID,
                                     char* MsgText) {
    Call call(cv, kGetSchemaDescExRow, rcode, MsgID, MsgText);
    AnswerChain answer;
    if (!call.Synchronous(NameRequest(call, kSchemaDescSize, name), &answer))
        return;
    const BlockReader block(answer.first());
    std::string texts[5];
    uint32_t k = 0, n = 0;
    // The whole answer is checked before the first copy: one unreadable field ends the call as
    // malformed with every out-parameter unchanged.
    if (!block.Text(kParamsAt, kNameWidth, &texts[0]) || !block.Text(kExSecondNameAt, kExSecondNameWidth, &texts[1]) ||
        !block.Text(kExTextAt, kExTextWidth, &texts[2]) ||
        !block.Text(kExFurtherNameAt, kExFurtherNameWidth, &texts[3]) || !block.U32(kExKindAt, &k) ||
        !block.Text(kExFurtherTextAt, kExFurtherTextWidth, &texts[4]) || !block.U32(kExNumberAt, &n))
        return call.Malformed();
    CopyText(schemaName, kNameWidth, texts[0]);
    CopyText(secondName, kExSecondNameWidth, texts[1]);
    CopyText(schemaText, kExTextWidth, texts[2]);
    CopyText(furtherName, kExFurtherNameWidth, texts[3]);
    *kind = static_cast<int32_t>(k);
    CopyText(furtherText, kExFurtherTextWidth, texts[4]);
    *number = static_cast<int32_t>(n);
    CurrentPathName(cv, hostname);
}

// One record per call: ListForm1 keeps the position behind `ca` between calls and decides from
// `op` when to use `send` and `read`. `ca` is dereferenced by the entry trace, so it must point to
// a variable for every op.
extern "C" void DICAPGetSchemaList(PUMCVT* cv, int32_t* rcode, int32_t* /*unused1*/, int32_t* /*unused2*/, int32_t op,
                                   void** ca, int32_t mode, const char* ResourceName, int32_t DBKindCode,
                                   int32_t* recordCount, int32_t* number1, char* aliasName, char* schemaName,
                                   char* text1, char* schemaComment, int32_t* number2, int32_t* number3,
                                   int32_t* number4, int32_t* number5, int32_t* number6, char* MsgID, char* MsgText) {
    Call call(cv, kGetSchemaListRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld ca=%p mode=%ld DBKindCode=%ld\n", op, reinterpret_cast<intptr_t>(*ca), mode, DBKindCode);
    LumcErrorLog_Dump0(1, kGetSchemaListRow.logSource, 0, "(DICAPGetSchemaList) ResourceName=%s\n",
                       reinterpret_cast<intptr_t>(ResourceName != nullptr ? ResourceName : ""), 0, 0, 0, 0);
    // The request is built inside the callback, so mode, DBKindCode and ResourceName take effect
    // when ListForm1 asks for an exchange.
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kSchemaListSize);
        if (request) {
            request.writer().U32(kListModeAt, static_cast<uint32_t>(mode));
            request.writer().U32(kListKindAt, static_cast<uint32_t>(DBKindCode));
            request.writer().FixedText(kListResourceAt, kListResourceWidth, TextOf(ResourceName));
        }
        return c.Synchronous(std::move(request), answer);
    };
    // Copies the record at `at` to the caller. The size parameter stays unnamed because the layout
    // passed to ListForm1 already gives the fixed 624-byte stride.
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        int16_t count = 0;
        uint32_t numbers[6] = {};
        std::string texts[4];
        // The count comes from the head of the block and not from the record, and is delivered
        // again with each record. The && chain stops at the first field outside the block.
        bool ok = block.I16(kCountAt, &count) && block.U32(at, &numbers[0]) &&
                  block.Text(at + kRecAliasAt, kNameWidth, &texts[0]) &&
                  block.Text(at + kRecNameAt, kNameWidth, &texts[1]) &&
                  block.Text(at + kRecText1At, kCommentWidth, &texts[2]) &&
                  block.Text(at + kRecCommentAt, kCommentWidth, &texts[3]);
        // The first number stands at the start of the record, the other five at its end: i = 1
        // reads 604 and i = 5 reads 620, the last four bytes of the 624.
        for (size_t i = 1; ok && i < 6; ++i)
            ok = block.U32(at + kRecNumber2At + 4 * (i - 1), &numbers[i]);
        // Leaving here, before the first write, keeps a half-read record from mixing with the
        // previous one in the caller's variables.
        if (!ok)
            return false;
        *recordCount = count;
        int32_t* outs[6] = {number1, number2, number3, number4, number5, number6};
        for (size_t i = 0; i < 6; ++i)
            *outs[i] = static_cast<int32_t>(numbers[i]);
        CopyText(aliasName, kNameWidth, texts[0]);
        CopyText(schemaName, kNameWidth, texts[1]);
        CopyText(text1, kCommentWidth, texts[2]);
        CopyText(schemaComment, kCommentWidth, texts[3]);
        return true;
    };
    ListForm1(call, Form1Layout{false, kListRecordSize}, op, ca, send, read);
}

// The schema calls for outside clients: count, older and newer lists, the schemas of a resource,
// the schemas a resource holds outside the dictionary, the check of a resource's schemas, the
// schema text update and the mapping of an alternative schema name.
//
// Requests (every other byte zero):
//    302 DICAPInfSchemaNO                  328  answer: i16 count at 34
//    303 DICAPInfSchema                    328  older list, one block: u16 read index 36, i16 stride 38
//    306 DICAPGetSchemaOnSpecifiedResource 35+n compact: resource name and its NUL from 34
//   2101 DICAPGetSchemaInfo                328  form 2 (layout B)
//   2104 DICAPGetSchemaInfoEx              328  u32 selector at 324; form 2
//   2210 DICAPGetRealSchName               340+ one-record block (1364): AltName as a prefixed text
//   2269 DICAPUpdateSchemaInfo             624  name (40) at 324, text (260) at 364
//   2275 DICAPGetUnCreateSchemaList        460  resrcname (132) at 324, u32 dbtype at 456; form 2
//   2278 DICAPCheckSchemaList              460  u32 DBType at 324, ResourceName (132) at 328; form 2
//   5002 DICAPGetRealSchNameEx             364  name (40) at 324
namespace lumvw {
namespace {

// The schema-of-resource list reads the compact rcode itself: the answer's 40 is the client's.
constexpr Variant kCompactAsync{Exchange::kAsynchronous, Entry::kFullClear, Transfer::kEngine, ServerRule::kOwn};

constexpr FunctionRow kInfSchemaNORow{"DICAPInfSchemaNO", 302, kR3, false, Memory::kText, "DIWINFSN"};
constexpr FunctionRow kInfSchemaRow{"DICAPInfSchema", 303, kR3, false, Memory::kText, "DIWIFSCM",
                                    PathSource::kCopy, 9};
constexpr FunctionRow kSchemaOnResourceRow{"DICAPGetSchemaOnSpecifiedResource", 306, kCompactAsync, false,
                                           Memory::kEngine, "VWGTSCRS"};
constexpr FunctionRow kGetSchemaInfoRow{"DICAPGetSchemaInfo", 2101, kR5, false, Memory::kText80, "VWGTSCIF",
                                        PathSource::kCopy, 3};
constexpr FunctionRow kGetSchemaInfoExRow{"DICAPGetSchemaInfoEx", 2104, kR5, false, Memory::kText80, "VWGTSCEX",
                                          PathSource::kCopy, 3};
constexpr FunctionRow kGetRealSchNameRow{"DICAPGetRealSchName", 2210, kR5, false, Memory::kEngine, "VWGTRSCH",
                                         PathSource::kCopy, 3};
constexpr FunctionRow kUpdateSchemaInfoRow{"DICAPUpdateSchemaInfo", 2269, kR1, false, Memory::kText, "VWUPSCIF"};
constexpr FunctionRow kUnCreateSchemaListRow{"DICAPGetUnCreateSchemaList", 2275, kR5, false, Memory::kText,
                                             "VWGTUCSL", PathSource::kCopy, 0, "vwgtucsl"};
constexpr FunctionRow kCheckSchemaListRow{"DICAPCheckSchemaList", 2278, kR5, false, Memory::kText80, "WVCKSCLS",
                                          PathSource::kCopy, 3, "vwckscls"};
constexpr FunctionRow kGetRealSchNameExRow{"DICAPGetRealSchNameEx", 5002, kR2, false, Memory::kText, "VWGTRSCX"};

// 324 + 4: room for one parameter word. Four calls send this size; DICAPGetSchemaInfoEx alone
// fills the word, with its selector.
constexpr uint32_t kBareRequestSize = 328;
// 364 + 260: the text follows the 40-byte name directly and ends the request.
constexpr uint32_t kUpdateSchemaSize = 624;
constexpr size_t kUpdateTextAt = 364;
// Two requests share this size but order their fields differently. DICAPGetUnCreateSchemaList has
// the resource name at 324 and the type behind it (324 + 132 = 456); DICAPCheckSchemaList has the
// type at 324 and the name at 328 (328 + 132 = 460).
constexpr uint32_t kResourceListSize = 460;
constexpr size_t kResourceWidth = 132;
constexpr size_t kUnCreateTypeAt = 456;
constexpr size_t kCheckResourceAt = 328;
// The name at 4 (40 bytes), the text at 44 (260 bytes) and four numbers from 304: 304 + 16 = 320.
constexpr int32_t kOldRecordSize = 320;

// Offset of the name in the compact request. The offsets that follow belong to the compact answer,
// where 34 is in use for the message fields instead.
constexpr size_t kCompactNameAt = 34;
constexpr size_t kCompactCountAt = 36;
// The list position of DICAPGetSchemaOnSpecifiedResource: the index of the next record and, at 48,
// its byte offset. The client writes both into the answer block it keeps, so *ca is all the state
// that lasts between calls.
constexpr size_t kCompactIndexAt = 40;
constexpr size_t kCompactPositionAt = 48;
constexpr size_t kCompactRecordsAt = 52;
constexpr CompactMessage kCompactMessage{34, 56, 66};

// Less than the 40 bytes of the buffer it is copied into, which leaves room for the closing NUL:
// at most 36 + 1 bytes are used.
constexpr size_t kAltNameMax = 36;
constexpr size_t kRealNameAt = 340;

// 40 + 256 + 4 + 4: two names and two numbers, all of fixed width.
constexpr size_t kUnCreateRecordSize = 304;
constexpr size_t kScmIdNameWidth = 256;

// The second member goes with `op`. Lists without an op parameter use this layout and pass a
// constant 0; those that take op from the caller use kClosedBy2 and skip their result steps when
// op is 2.
constexpr Form2Layout kReadToEnd{Form2Counters::kB, 0};
constexpr Form2Layout kClosedBy2{Form2Counters::kB, 2};

} // namespace
} // namespace lumvw

extern "C" void DICAPInfSchemaNO(PUMCVT* cv, int32_t* rcode, int32_t* count, char* MsgID, char* MsgText) {
    PUMCJDBG(9, "<<DIWINFSN>> start.\n", 0, 0, 0, 0, 0);
    {
        // The inner block ends the Call and frees the answer before the last trace line, so *rcode
        // is traced as it stands once the Call is finished.
        Call call(cv, kInfSchemaNORow, rcode, MsgID, MsgText, false);
        AnswerChain answer;
        // count is written in one case, a completed exchange whose block holds the number;
        // otherwise the caller's value stays.
        if (call.Synchronous(call.NewRequest(kBareRequestSize), &answer)) {
            int16_t n = 0;
            if (!BlockReader(answer.first()).I16(kCountAt, &n))
                call.Malformed();
            else
                *count = n;
        }
    }
    PUMCJDBG(9, "<<DICINFSN>> end. rcode=%ld\n", *rcode, 0, 0, 0, 0);
}

extern "C" void DICAPInfSchema(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, char* schemaName, char* schemaText,
                               int32_t* number1, int32_t* number2, int32_t* number3, int32_t* number4, char* MsgID,
                               char* MsgText) {
    Call call(cv, kInfSchemaRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld ca=%p\n", op, reinterpret_cast<intptr_t>(*ca));
    const auto send = [](Call& c, AnswerChain* answer) {
        return c.Synchronous(c.NewRequest(kBareRequestSize), answer);
    };
    // Reads one record of the older list; OldList supplies the offset and keeps the position
    // between calls.
    const auto read = [&](const BlockReader& block, size_t at, size_t*) {
        uint32_t numbers[4] = {};
        // This one check covers the whole record, which is why the results of the reads below are
        // not looked at: the last number ends at 304 + 12 + 4 = 320.
        if (!block.Has(at, kOldRecordSize))
            return false;
        for (size_t i = 0; i < 4; ++i)
            block.U32(at + 304 + 4 * i, &numbers[i]);
        const char* record = reinterpret_cast<const char*>(block.bytes() + at);
        // The caller's buffers hold 41 and 261 bytes: the field and a NUL.
        DICAPCopyTrimmed(schemaName, record + 4, static_cast<int32_t>(kNameWidth));
        // The source is a fixed-width field that need not end in a NUL, so the length passed is
        // the field's width, and the buffer must be one byte larger.
        DICAPCopyTrimmed(schemaText, record + 44, static_cast<int32_t>(kCommentWidth));
        PutNumbers({number1, number2, number3, number4}, numbers);
        return true;
    };
    OldList(call, OldListLayout{}, op, ca, send, read);
}

// Walks its list itself instead of through the list helpers. A call with *ca null sends the
// request and delivers the first record; further calls deliver one record each from the kept
// block, without an exchange and without looking at resourceName. The caller must hand back the
// same *ca until it is null again.
extern "C" void DICAPGetSchemaOnSpecifiedResource(PUMCVT* cv, int32_t* rcode, void** ca, const char* resourceName,
                                                  char* schemaName, int32_t* number1, int32_t* number2, char* MsgID,
                                                  char* MsgText) {
    Call call(cv, kSchemaOnResourceRow, rcode, MsgID, MsgText);
    // Ends the walk, both after the last record and on a malformed block. Setting *ca to null
    // stops the next call from reading freed memory and makes it start a new list.
    const auto end = [&] {
        DICAPFreeBlockChain(cv, *ca);
        *ca = nullptr;
    };
    if (*ca == nullptr) {
        const std::string_view name = TextOf(resourceName);
        // The name, its NUL and the 34 bytes in front of it: a name of 5 characters gives 34 + 5 +
        // 1 = 40. The NUL is not written, it is the zero byte the request already has there.
        const auto length = static_cast<uint32_t>(kCompactNameAt + name.size() + 1);
        Request request = call.NewRequest(length);
        if (request)
            request.writer().Bytes(kCompactNameAt, name);
        AnswerChain answer;
        // The returns in this branch come before *ca is set, so a failed start keeps it null and
        // the next call sends the request again.
        if (!call.Asynchronous(std::move(request), &answer))
            return;
        const BlockReader block(answer.first());
        if (!call.CompactResult(block, kCompactMessage))
            return;
        // The block must reach the first record even when it holds none. This also guarantees that
        // the two words written next, at 40 and 48, lie inside it.
        if (!block.Has(kCompactRecordsAt, 0))
            return call.Malformed();
        // Index 0 and offset 52 are the start of the walk. They replace whatever the answer had in
        // these places and have to be set before the block is handed to *ca, since the code below
        // reads its position from there.
        lumc::PutU32LEAt(static_cast<uint8_t*>(answer.first()) + kCompactIndexAt, 0);
        lumc::PutU32LEAt(static_cast<uint8_t*>(answer.first()) + kCompactPositionAt,
                         static_cast<uint32_t>(kCompactRecordsAt));
        *ca = answer.Release();
    }
    // The first call arrives here too, so fetching and continuing share one path and the same
    // checks.
    const BlockReader block(*ca);
    uint32_t count = 0, index = 0, position = 0, n1 = 0, n2 = 0;
    std::string name;
    if (!block.U32(kCompactCountAt, &count) || !block.U32(kCompactIndexAt, &index) ||
        !block.U32(kCompactPositionAt, &position)) {
        call.Malformed();
        return end();
    }
    // Covers the end of the walk and the empty list alike: with a count of 0 the very first call
    // returns kRcNoData and frees the block.
    if (index >= count) {
        call.SetRcode(kRcNoData);
        return end();
    }
    // The name must end inside the block: a count larger than the records gives a malformed answer.
    if (!block.U32(position, &n1) || !block.U32(position + 4, &n2) || !block.Text(position + 8, SIZE_MAX, &name) ||
        !block.Has(position + 8, name.size() + 1)) {
        call.Malformed();
        return end();
    }
    *number1 = static_cast<int32_t>(n1);
    *number2 = static_cast<int32_t>(n2);
    // The copy has to come before any later call can free the block, and both numbers and the name
    // were checked beforehand, so a record is delivered whole or not at all.
    CopyText(schemaName, LUMVW_TEXT_SIZE, name);
    auto* answer = static_cast<uint8_t*>(*ca);
    // A record is two numbers, the name and its NUL, with the text part rounded up to a multiple
    // of 4. From offset 52 a name of 5 characters takes 8 + 8 bytes (6 rounded up to 8), so the
    // next record is at 68.
    lumc::PutU32LEAt(answer + kCompactPositionAt,
                     static_cast<uint32_t>(position + 8 + ((name.size() + 1 + 3) & ~size_t{3})));
    // The index moves on together with the offset, and after the record was delivered; the two
    // must stay in step because the end is found by the index and the data by the offset.
    lumc::PutU32LEAt(answer + kCompactIndexAt, index + 1);
}

extern "C" void DICAPGetSchemaInfo(PUMCVT* cv, int32_t* rcode, void** ca, uint32_t* done, int32_t* total,
                                   char* text1, char* text2, int32_t* number1, int32_t* number2, int32_t* number3,
                                   int32_t* number4, int32_t* number5, int32_t* number6, int32_t* number7,
                                   char* text3, char* MsgID, char* MsgText) {
    Call call(cv, kGetSchemaInfoRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("ca=%p\n", reinterpret_cast<intptr_t>(*ca));
    // This call has a done word but no job word for the caller, so null goes in the place of
    // jobId.
    const auto send = [done](Call& c, AnswerChain* answer) {
        return SendForm2(c, c.NewRequest(kBareRequestSize), answer, {5, "(VWGTSCIF)answer block"}, nullptr, done);
    };
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        // ReadVariableRecord is given no counts, so the array lengths have to match the record: 7
        // numbers and 3 texts here, 8 and 5 in DICAPGetSchemaInfoEx.
        uint32_t numbers[7];
        std::string texts[3];
        if (!ReadVariableRecord(block, at, numbers, texts, size))
            return false;
        PutNumbers({number1, number2, number3, number4, number5, number6, number7}, numbers);
        PutTexts({text1, text2, text3}, texts, LUMVW_TEXT_SIZE); // text 3: 255 bytes and the NUL
        return true;
    };
    ListForm2(call, kReadToEnd, 0, ca, send, read);
    // The total is taken from the kept list after ListForm2 has run; when the call is not ok the
    // caller's value stays as it was.
    if (call.ok())
        *total = static_cast<int32_t>(Form2Total(ca));
}

extern "C" void DICAPGetSchemaInfoEx(PUMCVT* cv, int32_t* rcode, void** ca, int32_t selector, int32_t* total,
                                     char* text1, char* text5, char* text2, int32_t* number1, int32_t* number2,
                                     int32_t* number3, int32_t* number4, int32_t* number5, int32_t* number6,
                                     int32_t* number7, char* text3, char* text4, int32_t* number8, char* MsgID,
                                     char* MsgText) {
    Call call(cv, kGetSchemaInfoExRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("ca=%p\n", reinterpret_cast<intptr_t>(*ca));
    // The selector is part of the request, so it counts in the call that sends one; records read
    // later from the kept answer do not depend on it.
    const auto send = [selector](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kBareRequestSize);
        if (request)
            request.writer().U32(kParamsAt, static_cast<uint32_t>(selector));
        return SendForm2(c, std::move(request), answer, {5, "(VWGTSCEX)answer block"});
    };
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        uint32_t numbers[8];
        std::string texts[5];
        if (!ReadVariableRecord(block, at, numbers, texts, size))
            return false;
        // The list is in record order, not in parameter order: the record's third number goes to
        // number8 and its fourth to number3. In the same way text5, second among the text
        // parameters, is the last text of the record.
        PutNumbers({number1, number2, number8, number3, number4, number5, number6, number7}, numbers);
        PutTexts({text1, text2, text3, text4, text5}, texts, LUMVW_TEXT_SIZE);
        return true;
    };
    ListForm2(call, kReadToEnd, 0, ca, send, read);
    if (call.ok())
        *total = static_cast<int32_t>(Form2Total(ca));
}

extern "C" void DICAPGetRealSchName(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, const char* AltName,
                                    char* SchName, char* MsgID, char* MsgText) {
    Call call(cv, kGetRealSchNameRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("AltName=%s\n", reinterpret_cast<intptr_t>(AltName != nullptr ? AltName : ""));
    // Cleared before anything can fail, so a failed exchange or a malformed answer returns an
    // empty name.
    CopyText(SchName, LUMVW_TEXT_SIZE, {});
    // Stays empty for a null AltName, which is then sent as a text of length 0.
    char trimmed[kNameWidth] = "";
    if (AltName != nullptr)
        DICAPCopyTrimmed(trimmed, AltName, static_cast<int32_t>(kAltNameMax));
    // Kept in a string of its own because the builder is a temporary that is gone after this
    // statement, while the request is built in the next one.
    const std::string record = RecordBuilder().Text(trimmed).bytes();
    AnswerChain answer;
    if (!call.Asynchronous(OneRecordRequest(call, kSchemaNameBlockSize, record, false), &answer, jobId, done))
        return;
    const BlockReader block(answer.first());
    // Signed on purpose of the checks below: a length of 0 or less counts as no name and ends
    // normally with SchName empty. With a length of 5 the block must hold bytes 342 to 346.
    int16_t length = 0;
    if (!block.I16(kRealNameAt, &length) || (length > 0 && !block.Has(kRealNameAt + 2, static_cast<size_t>(length))))
        return call.Malformed();
    if (length > 0)
        CopyText(SchName, LUMVW_TEXT_SIZE,
                 std::string_view(reinterpret_cast<const char*>(block.bytes() + kRealNameAt + 2),
                                  static_cast<size_t>(length)));
    PUMCJDBG(3, "<<VWGTRSCH>> SchName=%s\n", reinterpret_cast<intptr_t>(SchName), 0, 0, 0, 0);
}

extern "C" void DICAPUpdateSchemaInfo(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* schemaText,
                                      char* MsgID, char* MsgText) {
    Call call(cv, kUpdateSchemaInfoRow, rcode, MsgID, MsgText);
    // Gets the full 624 bytes at once, with the name in place; the text is added behind it before
    // the exchange.
    Request request = NameRequest(call, kUpdateSchemaSize, schemaName);
    if (request)
        request.writer().FixedText(kUpdateTextAt, kCommentWidth, TextOf(schemaText));
    AnswerChain answer;
    // The result needs no test since nothing follows it: the outcome reaches the caller through
    // rcode, MsgID and MsgText, and no field of the answer is read.
    call.Synchronous(std::move(request), &answer);
}

extern "C" void DICAPGetUnCreateSchemaList(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t op,
                                           void** ca, const char* resrcname, int32_t dbtype, int32_t* recnum,
                                           char* scmname, char* scmIdname, int32_t* tblnum, int32_t* sitekind,
                                           char* MsgID, char* MsgText) {
    Call call(cv, kUnCreateSchemaListRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld resrcname=%s dbtype=%ld\n", op,
                    reinterpret_cast<intptr_t>(resrcname != nullptr ? resrcname : ""), dbtype);
    // Runs for every op, including 2. The log line at the end reads these variables on every path,
    // so they need defined values even when no record was delivered.
    ClearOuts({scmname, scmIdname}, {recnum, tblnum, sitekind});
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kResourceListSize);
        if (request) {
            request.writer().FixedText(kParamsAt, kResourceWidth, TextOf(resrcname));
            request.writer().U32(kUnCreateTypeAt, static_cast<uint32_t>(dbtype));
        }
        return SendForm2(c, std::move(request), answer, {9, "(VWGTUCSL)answer block"}, jobId, done);
    };
    // The record has a fixed size, but ListForm2 expects each reader to report how far to move on,
    // so the constant 304 is returned through `size`.
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        std::string name, idName;
        uint32_t kind = 0, tables = 0;
        // 40 + 256 = 296 for sitekind, then tblnum at 300; the parameters come in the opposite
        // order.
        if (!block.Text(at, kNameWidth, &name) || !block.Text(at + kNameWidth, kScmIdNameWidth, &idName) ||
            !block.U32(at + 296, &kind) || !block.U32(at + 300, &tables))
            return false;
        CopyText(scmname, kNameWidth, name);
        CopyText(scmIdname, kScmIdNameWidth, idName);
        *sitekind = static_cast<int32_t>(kind);
        *tblnum = static_cast<int32_t>(tables);
        *size = kUnCreateRecordSize;
        return true;
    };
    ListForm2(call, kClosedBy2, op, ca, send, read);
    // With op 2 no record is asked for and recnum keeps the 0 from ClearOuts.
    if (call.ok() && op != 2)
        *recnum = static_cast<int32_t>(Form2Total(ca));
    LumcErrorLog_Dump0(1, kUnCreateSchemaListRow.logSource, 0,
                       "(DICAPGetUnCreateSchemaList) recnum=%ld tblnum=%ld sitekind=%ld scmname=%s\n", *recnum,
                       *tblnum, *sitekind, reinterpret_cast<intptr_t>(scmname), 0);
}

extern "C" void DICAPCheckSchemaList(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t op,
                                     void** ca, const char* ResourceName, int32_t DBType, int32_t* number1,
                                     char* SchemaName, char* text2, char* text3, int32_t* OpenMode,
                                     int32_t* UnMatchMode, int32_t* DBStatus, char* MsgID, char* MsgText) {
    Call call(cv, kCheckSchemaListRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld ca=%p ResourceName=%s DBType=%ld\n", op, reinterpret_cast<intptr_t>(*ca),
                    reinterpret_cast<intptr_t>(ResourceName != nullptr ? ResourceName : ""), DBType);
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kResourceListSize);
        if (request) {
            request.writer().U32(kParamsAt, static_cast<uint32_t>(DBType));
            request.writer().FixedText(kCheckResourceAt, kResourceWidth, TextOf(ResourceName));
        }
        return SendForm2(c, std::move(request), answer, {5, "(WVCKSCLS)answer block", true}, jobId, done);
    };
    // Four numbers and three texts of variable length; `size` comes back from ReadVariableRecord
    // and tells ListForm2 where the next record starts.
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        uint32_t numbers[4];
        std::string texts[3];
        if (!ReadVariableRecord(block, at, numbers, texts, size))
            return false;
        PutNumbers({number1, OpenMode, UnMatchMode, DBStatus}, numbers);
        PutTexts({SchemaName, text2, text3}, texts, LUMVW_TEXT_SIZE);
        return true;
    };
    ListForm2(call, kClosedBy2, op, ca, send, read);
    // The out-parameters are not cleared at entry here, unlike in DICAPGetUnCreateSchemaList, so
    // they are logged after a successful read and not for op 2 or a failure.
    if (call.ok() && op != 2)
        LumcErrorLog_Dump0(1, kCheckSchemaListRow.logSource, 0,
                           "(DICAPCheckSchemaList) OpenMode=%ld UnMatchMode=%ld DBStatus=%ld SchemaName=%s\n",
                           *OpenMode, *UnMatchMode, *DBStatus, reinterpret_cast<intptr_t>(SchemaName), 0);
}

extern "C" void DICAPGetRealSchNameEx(PUMCVT* cv, int32_t* rcode, const char* name, char* schemaName,
                                      int32_t* number1, int32_t* number2, char* otherName, char* text, char* MsgID,
                                      char* MsgText) {
    Call call(cv, kGetRealSchNameExRow, rcode, MsgID, MsgText);
    // Done before the exchange, so both a failed transfer and a malformed answer leave empty texts
    // and zeros.
    ClearOuts({schemaName, otherName, text}, {number1, number2});
    AnswerChain answer;
    if (!call.Synchronous(NameRequest(call, kSchemaDescSize, name), &answer))
        return;
    const BlockReader block(answer.first());
    std::string texts[3];
    uint32_t numbers[2] = {};
    // Fixed fields up to 504: the name (324 to 363), two numbers (364 and 368) and a 132-byte name
    // (372 + 132 = 504). The last text has no width of its own, hence SIZE_MAX; its copy below is
    // held to LUMVW_TEXT_SIZE.
    if (!block.Text(kParamsAt, kNameWidth, &texts[0]) || !block.U32(364, &numbers[0]) ||
        !block.U32(368, &numbers[1]) || !block.Text(372, kResourceWidth, &texts[1]) ||
        !block.Text(504, SIZE_MAX, &texts[2]))
        return call.Malformed();
    CopyText(schemaName, kNameWidth, texts[0]);
    PutNumbers({number1, number2}, numbers);
    CopyText(otherName, kResourceWidth, texts[1]);
    CopyText(text, LUMVW_TEXT_SIZE, texts[2]);
}
