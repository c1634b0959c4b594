// The data sources: resources registered by name with a kind and connect settings, in fixed
// requests whose texts lie in fixed-width fields from 324.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   2281 DICAPAddDataSourceInfo 736  name 324 (132), comment 456 (260), u32 kind 716, connect mode
//                                    720, connect option 724, connect check 728
//   2220 DICAPGetResourceInfo   468  u32 ResourceID 324, name 328 (132), u32 DBKindCode 460;
//                                    answer: DICResourceInfoAnswer from 324
//   2221 DICAPUpdResourceInfo   976  u32 ResourceID 324, old name 328 (132), new name 460 (132),
//                                    u32 DBKindCode 592, text 2 596 (260), u32 values 1, 2 at 856,
//                                    860, ConnType 864 (9), HostName 873 (39), u32 port 912,
//                                    AcceName 916 (21), CodeType 937 (11), u32 values 3..8 from 948
//   2222 DICAPUpdResource_QX    876  old name 324 (132), new name 456 (132), text 2 588 (260),
//                                    u32 DBKindCode 848, values 1..4 from 852, number 868
//   2268 DICAPDropResourceInfo  460  name 324 (132), u32 DBKindCode 456
//
// DICResourceInfoAnswer: u32 DBKindCode 324, text 1 328 (52), text 2 380 (256), u32 values 1..4
//   636..648, ConnType 652 (8), HostName 660 (36), u32 port 696, AcceName 700 (20), CodeType 720
//   (8), u32 values 5..8 728..740, then value 10 at 744 and value 9 at 748 (in that order).
#include <iterator>
#include <string>

#include "lumvw.h"
#include "resource_calls.h"

namespace lumvw {
namespace {

// R3 that clears the message buffers at entry too.
constexpr Variant kR3FullClear{Exchange::kSynchronous, Entry::kFullClear, Transfer::k16, ServerRule::k16};

// This row and the drop row belong to calls made through Call::Asynchronous; the three rows
// between them use Call::Synchronous.
constexpr FunctionRow kAddDataSourceRow{"DICAPAddDataSourceInfo", 2281, kR6,       false, Memory::kText, "VWADRSIF",
                                        PathSource::kCopy,        0,    "vwadrsif"};
// These write their trace lines themselves (the function's name in front on both channels).
constexpr FunctionRow kGetResourceInfoRow{"DICAPGetResourceInfo", 2220, kR3FullClear, false, Memory::kText, "VWGTRSIF",
                                          PathSource::kCopy,      0,    "vwgtrsif"};
constexpr FunctionRow kUpdResourceInfoRow{"DICAPUpdResourceInfo", 2221, kR3FullClear, false, Memory::kText, "VWUPRSIF",
                                          PathSource::kCopy,      0,    "vwuprsif"};
constexpr FunctionRow kUpdResourceQXRow{"DICAPUpdResource_QX", 2222, kR3FullClear, false, Memory::kText, "VWUPRSQX",
                                        PathSource::kCopy,     0,    "vwuprsqx"};
constexpr FunctionRow kDropResourceInfoRow{"DICAPDropResourceInfo", 2268, kR5,       false, Memory::kText, "VWDRRSIF",
                                           PathSource::kCopy,       0,    "vwdrrsif"};

constexpr int32_t kTraceLevel = 3;
// Offsets after a name rest on this width: 324 + 132 = 456 in the add, QX and drop requests, 328 +
// 132 = 460 in the get and update requests.
constexpr size_t kNameWidth = 132;
constexpr size_t kText2Width = 260;

// The four numbers end at 716 + 16 = 732; the last four bytes of the block stay zero.
constexpr uint32_t kAddDataSourceSize = 736;
constexpr size_t kAddNameAt = 324;
constexpr size_t kAddCommentAt = 456;
constexpr size_t kAddCommentWidth = 260;
constexpr size_t kAddKindAt = 716; // kind, connect mode, option and check, 4 bytes apart

// The last field ends at 464, which again leaves four zero bytes.
constexpr uint32_t kGetInfoSize = 468;
constexpr size_t kGetIdAt = 324;
constexpr size_t kGetNameAt = 328;
constexpr size_t kGetKindAt = 460;

// The six values from 948 end at 972, four bytes before the end of the block.
constexpr uint32_t kUpdInfoSize = 976;
constexpr size_t kUpdIdAt = 324;
constexpr size_t kUpdOldAt = 328;
constexpr size_t kUpdNewAt = 460;
constexpr size_t kUpdKindAt = 592;
constexpr size_t kUpdText2At = 596;
constexpr size_t kUpdValue1At = 856;
constexpr size_t kUpdValue2At = 860;
// The four short texts follow one another without alignment.
constexpr size_t kUpdConnTypeAt = 864;
// Each width leads exactly to the next field: 864 + 9 = 873, 873 + 39 = 912, then after the port
// 916 + 21 = 937 and 937 + 11 = 948. Changing one moves everything behind it, and 873 and 937 are
// odd, so the block cannot be treated as an array of words.
constexpr size_t kUpdConnTypeWidth = 9;
constexpr size_t kUpdHostAt = 873;
constexpr size_t kUpdHostWidth = 39;
constexpr size_t kUpdPortAt = 912;
constexpr size_t kUpdAccessAt = 916;
constexpr size_t kUpdAccessWidth = 21;
constexpr size_t kUpdCodeTypeAt = 937;
constexpr size_t kUpdCodeTypeWidth = 11;
constexpr size_t kUpdValue3At = 948; // values 3 to 8, 4 bytes apart

// The number ends at 872, with four zero bytes after it.
constexpr uint32_t kQXSize = 876;
constexpr size_t kQXOldAt = 324;
constexpr size_t kQXNewAt = 456;
constexpr size_t kQXText2At = 588;
constexpr size_t kQXKindAt = 848;
constexpr size_t kQXValue1At = 852; // values 1 to 4, 4 bytes apart
constexpr size_t kQXNumberAt = 868;

// Unlike the other requests here, this one ends right after its last field: 456 + 4 = 460.
constexpr uint32_t kDropSize = 460;
constexpr size_t kDropNameAt = 324;
constexpr size_t kDropKindAt = 456;

// The answer of op 2220.
constexpr size_t kInfoKindAt = 324;
// The answer's text fields are narrower than those of the update request, for example 36 bytes for
// the host name against 39 and 8 for ConnType against 9, so the two sets of constants cannot be
// shared.
constexpr size_t kInfoText1At = 328;
constexpr size_t kInfoText2At = 380;
constexpr size_t kInfoValue1At = 636; // values 1 to 4
constexpr size_t kInfoConnTypeAt = 652;
constexpr size_t kInfoHostAt = 660;
constexpr size_t kInfoPortAt = 696;
constexpr size_t kInfoAccessAt = 700;
constexpr size_t kInfoCodeTypeAt = 720;
constexpr size_t kInfoValue5At = 728; // values 5 to 8
// Value 10 lies before value 9, so the pair cannot be read by counting upwards like values 5 to 8.
constexpr size_t kInfoValue10At = 744;
constexpr size_t kInfoValue9At = 748;

// The exit line of the debug trace, "(Name) end. rcode=..", written when the call has ended (the
// error log's comes from the call's row).
class DebugExitLine {
public:
    // Keeps the address of the return code, not its value, because the code is still to be set
    // when this object is made. The pointer must therefore be valid until the function returns.
    DebugExitLine(const FunctionRow& row, const int32_t* rcode)
        : name_("(" + std::string(row.name) + ")"), rcode_(rcode) {}
    // Runs on every way out of the function, so early returns need no trace line of their own.
    ~DebugExitLine() {
        PUMCJDBG(kTraceLevel, "%s end. rcode=%ld\n", reinterpret_cast<intptr_t>(name_.c_str()), *rcode_, 0, 0, 0);
    }
    const char* name() const { return name_.c_str(); }

private:
    // Owned here because both the start line and the exit line pass its characters to the trace.
    std::string name_;
    const int32_t* rcode_;
};

// A synchronous request that reads no answer fields.
void SendFixed(Call& call, Request request) {
    // The answer is dropped on return. The outcome reaches the caller through the return code and
    // message of `call`, and callers do nothing after this, so no result is handed back.
    AnswerChain answer;
    call.Synchronous(std::move(request), &answer);
}

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPAddDataSourceInfo(PUMCVT* cv, int32_t* rcode, const char* ResourceName,
                                       const char* ResourceComment, int32_t ResourceKind, int32_t ConnectMode,
                                       int32_t ConnectOption, int32_t ConnectCheck, char* MsgID, char* MsgText) {
    Call call(cv, kAddDataSourceRow, rcode, MsgID, MsgText, false);
    // The copies give the trace terminated strings and are used again for the request's fields.
    const std::string name(TextOf(ResourceName)), comment(TextOf(ResourceComment));
    call.TraceEntry("ResourceName=%s ResourceComment=%s\n", reinterpret_cast<intptr_t>(name.c_str()),
                    reinterpret_cast<intptr_t>(comment.c_str()));
    // The four numbers go to the error log in a line of their own; the entry line above carries
    // only the two texts.
    LumcErrorLog_Dump0(1, kAddDataSourceRow.logSource, 0,
                       "ResourceKind=%d ConnectMode=%d ConnectOption=%d ConnectCheck=%d\n", ResourceKind, ConnectMode,
                       ConnectOption, ConnectCheck, 0);
    Request request = call.NewRequest(kAddDataSourceSize);
    // Both ways this function can fail, no memory for the request and a failed exchange, end in
    // LogFailure.
    if (!request)
        return LogFailure(call);
    BlockWriter& w = request.writer();
    w.FixedText(kAddNameAt, kNameWidth, name);
    w.FixedText(kAddCommentAt, kAddCommentWidth, comment);
    // The order is that of the request: kind at 716, connect mode at 720, option at 724, check at
    // 728.
    const int32_t numbers[] = {ResourceKind, ConnectMode, ConnectOption, ConnectCheck};
    for (size_t i = 0; i < 4; ++i)
        w.U32(kAddKindAt + 4 * i, static_cast<uint32_t>(numbers[i]));
    AnswerChain answer;
    if (!call.Asynchronous(std::move(request), &answer))
        LogFailure(call);
}

// Clears its outputs, sends the id, name and kind, then decodes the answer into locals and copies
// them out only when every field could be read. DBKindCode is both input and output: it goes out
// at 460 and comes back from the answer's first field.
extern "C" void DICAPGetResourceInfo(PUMCVT* cv, int32_t* rcode, int32_t ResourceID, const char* ResourceName,
                                     int32_t* DBKindCode, char* text1, char* text2, int32_t* value1, int32_t* value2,
                                     int32_t* value3, int32_t* value4, char* ConnType, char* HostName,
                                     int32_t* PortNumber, char* AcceName, char* CodeType, int32_t* value5,
                                     int32_t* value6, int32_t* value7, int32_t* value8, int32_t* value9,
                                     int32_t* value10, char* MsgID, char* MsgText) {
    // Declared before `call`, so it is destroyed after it, and the exit line shows the return code
    // as it stands once the call has ended.
    DebugExitLine exit(kGetResourceInfoRow, rcode);
    Call call(cv, kGetResourceInfoRow, rcode, MsgID, MsgText, false);
    const std::string name(TextOf(ResourceName));
    // *DBKindCode is read here and again for the request, so the caller must set it before the
    // call.
    PUMCJDBG(kTraceLevel, "%s start. ResourceID=%d DBKindCode=%d ResourceName=%s\n",
             reinterpret_cast<intptr_t>(exit.name()), ResourceID, *DBKindCode, reinterpret_cast<intptr_t>(name.c_str()),
             0);
    call.TraceEntry("ResourceID=%d DBKindCode=%d ResourceName=%s\n", ResourceID, *DBKindCode,
                    reinterpret_cast<intptr_t>(name.c_str()));
    struct TextField {
        char* out;
        size_t at;
        size_t width;
    };
    // One table drives the clearing, the reading and the copying. Each width serves both as the
    // length of the field in the answer and as the size of the caller's buffer, so the two have to
    // agree.
    const TextField texts[] = {{text1, kInfoText1At, LUMVW_RESINFO_TEXT1_SIZE},
                               {text2, kInfoText2At, LUMVW_RESINFO_TEXT2_SIZE},
                               {ConnType, kInfoConnTypeAt, LUMVW_RESINFO_CONNTYPE_SIZE},
                               {HostName, kInfoHostAt, LUMVW_RESINFO_HOST_SIZE},
                               {AcceName, kInfoAccessAt, LUMVW_RESINFO_ACCESS_SIZE},
                               {CodeType, kInfoCodeTypeAt, LUMVW_RESINFO_CODETYPE_SIZE}};
    struct NumberField {
        int32_t* out;
        size_t at;
    };
    // Entries pair an output with its offset, so their order is free; value9 and value10 show it,
    // taking 748 and 744.
    const NumberField numbers[] = {
        {value1, kInfoValue1At},      {value2, kInfoValue1At + 4}, {value3, kInfoValue1At + 8},
        {value4, kInfoValue1At + 12}, {PortNumber, kInfoPortAt},   {value5, kInfoValue5At},
        {value6, kInfoValue5At + 4},  {value7, kInfoValue5At + 8}, {value8, kInfoValue5At + 12},
        {value9, kInfoValue9At},      {value10, kInfoValue10At}};
    // Done before the request is made, so each failure below leaves empty texts and zeros.
    // DBKindCode is left out because its value is still to be sent.
    for (const auto& t : texts)
        CopyText(t.out, t.width, {});
    for (const auto& n : numbers)
        *n.out = 0;
    Request request = call.NewRequest(kGetInfoSize);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(kGetIdAt, static_cast<uint32_t>(ResourceID));
    w.FixedText(kGetNameAt, kNameWidth, name);
    w.U32(kGetKindAt, static_cast<uint32_t>(*DBKindCode));
    AnswerChain answer;
    if (!call.Synchronous(std::move(request), &answer))
        return;
    const BlockReader block(answer.first());
    // Decoding goes to locals first: an answer that is cut off halfway must not leave a mix of new
    // and cleared outputs.
    std::string values[std::size(texts)];
    uint32_t words[std::size(numbers)];
    uint32_t kind = 0;
    // `whole` turns false at the first field the block cannot supply and stops both loops. The
    // words not reached then have no value, which is why nothing is copied before the test below.
    bool whole = block.U32(kInfoKindAt, &kind);
    for (size_t i = 0; whole && i < std::size(texts); ++i)
        whole = block.Text(texts[i].at, texts[i].width, &values[i]);
    for (size_t i = 0; whole && i < std::size(numbers); ++i)
        whole = block.U32(numbers[i].at, &words[i]);
    // The outputs stay cleared here, and DBKindCode keeps the value the caller passed in.
    if (!whole)
        return call.Malformed();
    *DBKindCode = static_cast<int32_t>(kind);
    for (size_t i = 0; i < std::size(texts); ++i)
        CopyText(texts[i].out, texts[i].width, values[i]);
    for (size_t i = 0; i < std::size(numbers); ++i)
        *numbers[i].out = static_cast<int32_t>(words[i]);
}

// The request is found by ResourceID but carries the old name as well as the new one. The function
// reads nothing back, so success or failure shows only in the return code and message.
extern "C" void DICAPUpdResourceInfo(PUMCVT* cv, int32_t* rcode, int32_t ResourceID, int32_t DBKindCode,
                                     const char* ResourceNameOld, const char* ResourceNameNew, const char* text2,
                                     int32_t value1, int32_t value2, const char* ConnType, const char* HostName,
                                     int32_t PortNumber, const char* AcceName, const char* CodeType, int32_t value3,
                                     int32_t value4, int32_t value5, int32_t value6, int32_t value7, int32_t value8,
                                     char* MsgID, char* MsgText) {
    // Has to precede `call` so that the exit line is written after the call has ended.
    DebugExitLine exit(kUpdResourceInfoRow, rcode);
    Call call(cv, kUpdResourceInfoRow, rcode, MsgID, MsgText, false);
    const std::string oldName(TextOf(ResourceNameOld)), newName(TextOf(ResourceNameNew));
    // Shared by both trace channels so that they report the same fields; the debug line puts the
    // function's name and "start." in front.
    const char* format = "ResourceID=%d DBKindCode=%d ResourceNameOld=%s ResourceNameNew=%s\n";
    // The joined format is a temporary that lasts until the end of this statement, long enough for
    // the trace call but not for keeping the pointer.
    PUMCJDBG(kTraceLevel, (std::string("%s start. ") + format).c_str(), reinterpret_cast<intptr_t>(exit.name()),
             ResourceID, DBKindCode, reinterpret_cast<intptr_t>(oldName.c_str()),
             reinterpret_cast<intptr_t>(newName.c_str()));
    call.TraceEntry(format, ResourceID, DBKindCode, reinterpret_cast<intptr_t>(oldName.c_str()),
                    reinterpret_cast<intptr_t>(newName.c_str()));
    Request request = call.NewRequest(kUpdInfoSize);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.U32(kUpdIdAt, static_cast<uint32_t>(ResourceID));
    w.FixedText(kUpdOldAt, kNameWidth, oldName);
    w.FixedText(kUpdNewAt, kNameWidth, newName);
    // The kind follows both names in the block, although it comes before them in the parameter
    // list.
    w.U32(kUpdKindAt, static_cast<uint32_t>(DBKindCode));
    w.FixedText(kUpdText2At, kText2Width, TextOf(text2));
    w.U32(kUpdValue1At, static_cast<uint32_t>(value1));
    w.U32(kUpdValue2At, static_cast<uint32_t>(value2));
    // From here to the CodeType field the offsets follow the text widths, with the port between
    // the host and access names.
    w.FixedText(kUpdConnTypeAt, kUpdConnTypeWidth, TextOf(ConnType));
    w.FixedText(kUpdHostAt, kUpdHostWidth, TextOf(HostName));
    w.U32(kUpdPortAt, static_cast<uint32_t>(PortNumber));
    w.FixedText(kUpdAccessAt, kUpdAccessWidth, TextOf(AcceName));
    w.FixedText(kUpdCodeTypeAt, kUpdCodeTypeWidth, TextOf(CodeType));
    // Values 3 to 8 fill 948 to 971. Values 1 and 2 are written apart, at 856 and 860, because the
    // short texts and the port lie between the two groups.
    const int32_t values[] = {value3, value4, value5, value6, value7, value8};
    for (size_t i = 0; i < std::size(values); ++i)
        w.U32(kUpdValue3At + 4 * i, static_cast<uint32_t>(values[i]));
    SendFixed(call, std::move(request));
}

// Takes no ResourceID: the entry is named by its old name and kind. `number` is sent as the last
// field and does not appear in the trace lines.
extern "C" void DICAPUpdResource_QX(PUMCVT* cv, int32_t* rcode, int32_t number, int32_t DBKindCode,
                                    const char* ResourceNameOld, const char* ResourceNameNew, const char* text2,
                                    int32_t value1, int32_t value2, int32_t value3, int32_t value4, char* MsgID,
                                    char* MsgText) {
    // Same order as in the functions above: made before `call`, so it reports the final return
    // code.
    DebugExitLine exit(kUpdResourceQXRow, rcode);
    Call call(cv, kUpdResourceQXRow, rcode, MsgID, MsgText, false);
    const std::string oldName(TextOf(ResourceNameOld)), newName(TextOf(ResourceNameNew));
    const char* format = "DBKindCode=%d ResourceNameOld=%s ResourceNameNew=%s\n";
    PUMCJDBG(kTraceLevel, (std::string("%s start. ") + format).c_str(), reinterpret_cast<intptr_t>(exit.name()),
             DBKindCode, reinterpret_cast<intptr_t>(oldName.c_str()), reinterpret_cast<intptr_t>(newName.c_str()), 0);
    call.TraceEntry(format, DBKindCode, reinterpret_cast<intptr_t>(oldName.c_str()),
                    reinterpret_cast<intptr_t>(newName.c_str()));
    Request request = call.NewRequest(kQXSize);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.FixedText(kQXOldAt, kNameWidth, oldName);
    w.FixedText(kQXNewAt, kNameWidth, newName);
    w.FixedText(kQXText2At, kText2Width, TextOf(text2));
    w.U32(kQXKindAt, static_cast<uint32_t>(DBKindCode));
    // Value 1 goes to 852 and value 4 to 852 + 12 = 864, so the number at 868 follows directly; a
    // fifth entry here would overwrite its place.
    const int32_t values[] = {value1, value2, value3, value4};
    for (size_t i = 0; i < std::size(values); ++i)
        w.U32(kQXValue1At + 4 * i, static_cast<uint32_t>(values[i]));
    w.U32(kQXNumberAt, static_cast<uint32_t>(number));
    SendFixed(call, std::move(request));
}

// The one function here that passes a caller's flag, `done`, to the asynchronous exchange; the add
// request goes out without one.
extern "C" void DICAPDropResourceInfo(PUMCVT* cv, int32_t* rcode, int32_t* /*reserved*/, uint32_t* done,
                                      const char* ResourceName, int32_t DBKindCode, char* MsgID, char* MsgText) {
    Call call(cv, kDropResourceInfoRow, rcode, MsgID, MsgText, false);
    const std::string name(TextOf(ResourceName));
    call.TraceEntry("ResourceName=%s DBKindCode=%d\n", reinterpret_cast<intptr_t>(name.c_str()), DBKindCode);
    Request request = call.NewRequest(kDropSize);
    // The writer may be used only when the request was allocated. There is no early return: the
    // request is handed to Asynchronous together with `done` in either case.
    if (request) {
        request.writer().FixedText(kDropNameAt, kNameWidth, name);
        request.writer().U32(kDropKindAt, static_cast<uint32_t>(DBKindCode));
    }
    AnswerChain answer;
    call.Asynchronous(std::move(request), &answer, nullptr, done);
}
