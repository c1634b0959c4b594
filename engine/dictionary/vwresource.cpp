// The resources the analysis server reaches: the remote-database-access definitions (one
// DICResourceRecord per request or answer record) and the list of registered resources.
//
// Requests (FUNC_ID 0x99999999, every other byte zero):
//   2201 DICAPAddResource, 2202 DICAPUpdResource, 2204 DICAPCheckResource   one-record block
//   2203 DICAPDelResource     340  u32 ResourceID at 332
//   2200 DICAPInfResource     340  u16 selector at 320; answer: resource-family counters (total 324,
//                                  read 328, in block 332, bytes 336) and records from 340
//   2257 DICAPGetResourceList 332  u32 mode at 324; list form 1 of 476-byte records from 324 (the
//                                  request goes out before op is looked at)
//
// DICResourceRecord: u32 ResourceID 0, ResoKind 4, server values 8 and 12, SiteKind 16, value A 20,
//   PortNum 24, value B 28, value C 32, value D 36; then length-prefixed texts ResoName, second
//   text, ConnType, HostName, AcceName, CodeType, UserID, PassWord (DICAPCheckResource: without the
//   second text). Its size is 40 plus the slots.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "dic_list.h"
#include "lumvw.h"
#include "resource_calls.h"

namespace lumvw {
namespace {

constexpr FunctionRow kGetResourceListRow{"DICAPGetResourceList", 2257, kR3,       true, Memory::kText, "VWGTRSLS",
                                          PathSource::kCopy,      0,    "vwgtrsls"};
constexpr uint32_t kResourceListRequestSize = 332;
constexpr size_t kModeAt = 324;
constexpr int32_t kResourceListStride = 476;

constexpr FunctionRow kAddResourceRow{"DICAPAddResource", 2201, kR5, false, Memory::kEngine, "VWADRESO",
                                      PathSource::kCopy,  3};
constexpr FunctionRow kUpdResourceRow{"DICAPUpdResource", 2202, kR5, false, Memory::kEngine, "VWUPRESO",
                                      PathSource::kCopy,  3};
constexpr FunctionRow kCheckResourceRow{"DICAPCheckResource", 2204, kR5, false, Memory::kEngine, "VWCKRESO",
                                        PathSource::kCopy,    3};
constexpr FunctionRow kDelResourceRow{"DICAPDelResource", 2203, kR5, false, Memory::kEngine, "VWDLRESO"};
// The context is the allocator's failure; the request's is rcode 80 with the memory text.
constexpr FunctionRow kInfResourceRow{"DICAPInfResource", 2200, kR5, false, Memory::kText80, "VWIFRESO",
                                      PathSource::kCopy,  3};

constexpr uint32_t kDelResourceSize = 340;
constexpr size_t kDelResourceIdAt = 332;
constexpr uint32_t kInfResourceSize = 340;
constexpr int32_t kDumpLevel = 5;
constexpr char kDumpTitle[] = "(VWIFRESO)answer block";
constexpr char kPasswordShown[] = "xxxx";
constexpr char kMaskByte = '*';

// The numbers of a DICResourceRecord by offset / 4.
enum RecordNumber { kId, kKind, kServer8, kServer12, kSite, kValueA, kPort, kValueB, kValueC, kValueD, kNumbers };
enum RecordText { kName, kSecond, kConnType, kHost, kAccess, kCodeType, kUser, kPassword, kTexts };
constexpr size_t kRecordTextsAt = 40;

struct ResourceRecord {
    uint32_t number[kNumbers] = {};
    std::string text[kTexts];
    ~ResourceRecord() {
        for (auto& t : text)
            Wipe(&t);
    }
};

void SetTexts(ResourceRecord* r, const std::array<const char*, kTexts>& texts) {
    for (int t = 0; t < kTexts; ++t)
        r->text[t] = TextOf(texts[t]);
}

// The level-4 lines of a definition's trace; the password is shown as `passwordShown`, and an
// added definition, which carries no user ID, shows an empty one.
void TraceDefinition(const ResourceRecord& r, int32_t kind, int32_t siteKind, int32_t port, const char* passwordShown) {
    const auto text = [&r](int t) { return reinterpret_cast<intptr_t>(r.text[t].c_str()); };
    PUMCJDBG(4, "  ResoKind=%ld,ResoName=%s,SiteKind=%ld,ConnType=%s,HostName=%s\n", kind, text(kName), siteKind,
             text(kConnType), text(kHost));
    PUMCJDBG(4, "  PortNum=%ld,AcceName=%s,CodeType=%s,UserID=%s,PassWord=%s\n", port, text(kAccess), text(kCodeType),
             text(kUser), reinterpret_cast<intptr_t>(passwordShown));
}

// The record's numbers, then its texts; `skipSecond` leaves the second text out (the shortened
// record of DICAPCheckResource).
std::string RecordBytes(const ResourceRecord& r, bool skipSecond = false) {
    RecordBuilder b(kResourceRecordMax);
    for (uint32_t n : r.number)
        b.U32(n);
    for (int t = 0; t < kTexts; ++t)
        if (!(skipSecond && t == kSecond))
            b.Text(r.text[t]);
    return b.Release();
}

// Sends the one-record request of `record` with the caller's done and job words.
void SendRecord(Call& call, std::string record, uint32_t* jobId, uint32_t* done) {
    Request request = ResourceRequest(call, record);
    Wipe(&record);
    AnswerChain answer;
    call.Asynchronous(std::move(request), &answer, jobId, done);
}

// The record at `at` of an answer block; *next is the offset behind it. False when a field or a
// text runs past the block.
bool ReadRecord(const BlockReader& block, size_t at, ResourceRecord* r, size_t* next) {
    for (int i = 0; i < kNumbers; ++i)
        if (!block.U32(at + 4 * static_cast<size_t>(i), &r->number[i]))
            return false;
    size_t p = at + kRecordTextsAt;
    for (auto& t : r->text)
        if (!block.Prefixed(p, &t, &p))
            return false;
    *next = p;
    return true;
}

// Overwrites the password texts of an answer block's records (a copy of it) so that the block
// can go to the trace; from a record that cannot be walked on, everything behind is overwritten.
void MaskPasswords(std::string* copy) {
    const BlockReader block(copy->data());
    uint32_t records = 0;
    size_t p = kChainRecordsAt;
    bool walked = block.U32(kChainInBlockAt, &records);
    std::string text;
    for (uint32_t i = 0; walked && i < records; ++i) {
        p += kRecordTextsAt;
        for (int t = 0; walked && t < kPassword; ++t)
            walked = block.Prefixed(p, &text, &p);
        uint16_t length = 0;
        if (!walked || !block.U16(p, &length)) {
            walked = false;
            break;
        }
        const size_t from = p + 2;
        const size_t to = std::min(from + length, copy->size());
        if (from < to)
            std::memset(copy->data() + from, kMaskByte, to - from);
        p += PrefixedSize(length);
    }
    if (!walked && p < copy->size())
        std::memset(copy->data() + p, kMaskByte, copy->size() - p);
}

// The level-5 dump of every answer block, each with its stored passwords overwritten.
void DumpAnswer(const void* first) {
    for (const void* b = first; b != nullptr; b = LumcGetNextBlock(b)) {
        const BlockReader block(b);
        if (block.length() < kHeaderSize)
            continue;
        std::string copy(reinterpret_cast<const char*>(block.bytes()), block.length());
        MaskPasswords(&copy);
        PUMCJDMP(kDumpLevel, kDumpTitle, copy.data(), static_cast<int32_t>(copy.size()));
    }
}

struct ResourceListOut {
    int32_t* value[8]; // values 1 to 8 by record order
    char* text1;
    char* text2;
    char* text3;
};

} // namespace
} // namespace lumvw

using namespace lumvw;

extern "C" void DICAPGetResourceList(PUMCVT* cv, int32_t* rcode, int32_t* /*reserved1*/, int32_t* /*reserved2*/,
                                     int32_t op, void** ca, int32_t mode, int32_t* /*reserved3*/, int32_t* value1,
                                     int32_t* value2, char* text1, char* text2, char* text3, int32_t* value3,
                                     int32_t* value5, int32_t* value4, int32_t* value6, int32_t* value7,
                                     int32_t* value8, char* MsgID, char* MsgText) {
    Call call(cv, kGetResourceListRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("op=%ld ca=%08lx mode=%ld\n", op, reinterpret_cast<intptr_t>(*ca), mode);
    const ResourceListOut out{{value1, value2, value3, value4, value5, value6, value7, value8}, text1, text2, text3};
    const auto send = [mode](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kResourceListRequestSize);
        if (request)
            request.writer().U32(kModeAt, static_cast<uint32_t>(mode));
        return c.Synchronous(std::move(request), answer);
    };
    const auto read = [&out](const BlockReader& block, size_t at, size_t*) {
        constexpr size_t kValueAt[8] = {0, 4, 452, 456, 460, 464, 468, 472};
        uint32_t values[8];
        std::string t1, t2, t3;
        for (int i = 0; i < 8; ++i)
            if (!block.U32(at + kValueAt[i], &values[i]))
                return false;
        if (!block.Text(at + 8, LUMVW_KIND_NAME_SIZE, &t1) || !block.Text(at + 60, LUMVW_RESOURCE_NAME_SIZE, &t2) ||
            !block.Text(at + 192, LUMVW_RESOURCE_TEXT_SIZE, &t3))
            return false;
        for (int i = 0; i < 8; ++i)
            *out.value[i] = static_cast<int32_t>(values[i]);
        CopyText(out.text1, LUMVW_KIND_NAME_SIZE, t1);
        CopyText(out.text2, LUMVW_RESOURCE_NAME_SIZE, t2);
        CopyText(out.text3, LUMVW_RESOURCE_TEXT_SIZE, t3);
        return true;
    };
    ListForm1(call, Form1Layout{false, kResourceListStride}, op, ca, send, read);
}

extern "C" void DICAPAddResource(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t ResoKind,
                                 const char* ResoName, const char* secondText, int32_t SiteKind, int32_t /*valueA*/,
                                 const char* ConnType, const char* HostName, int32_t PortNum, const char* AcceName,
                                 const char* CodeType, int32_t valueB, const char* /*UserID*/, const char* /*PassWord*/,
                                 int32_t valueC, int32_t /*valueD*/, char* MsgID, char* MsgText) {
    Call call(cv, kAddResourceRow, rcode, MsgID, MsgText);
    ResourceRecord r;
    SetTexts(&r, {ResoName, secondText, ConnType, HostName, AcceName, CodeType, nullptr, nullptr});
    TraceDefinition(r, ResoKind, SiteKind, PortNum, "");
    // A new definition always starts so; the server sets the rest when it is changed.
    r.number[kKind] = 1;
    r.number[kSite] = 1;
    r.number[kValueA] = 1;
    r.number[kValueD] = 1;
    r.number[kPort] = static_cast<uint32_t>(PortNum);
    r.number[kValueB] = static_cast<uint32_t>(valueB);
    r.number[kValueC] = static_cast<uint32_t>(valueC);
    SendRecord(call, RecordBytes(r), jobId, done);
}

extern "C" void DICAPUpdResource(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t ResourceID,
                                 int32_t ResoKind, const char* ResoName, const char* secondText, int32_t SiteKind,
                                 int32_t valueA, const char* ConnType, const char* HostName, int32_t PortNum,
                                 const char* AcceName, const char* CodeType, int32_t valueB, const char* UserID,
                                 const char* PassWord, int32_t valueC, int32_t valueD, char* MsgID, char* MsgText) {
    Call call(cv, kUpdResourceRow, rcode, MsgID, MsgText, false);
    call.TraceEntry("ResourceID=%ld\n", ResourceID);
    ResourceRecord r;
    SetTexts(&r, {ResoName, secondText, ConnType, HostName, AcceName, CodeType, UserID, PassWord});
    TraceDefinition(r, ResoKind, SiteKind, PortNum, kPasswordShown);
    const int32_t numbers[kNumbers] = {ResourceID, ResoKind, 0, 0, SiteKind, valueA, PortNum, valueB, valueC, valueD};
    for (int i = 0; i < kNumbers; ++i)
        r.number[i] = static_cast<uint32_t>(numbers[i]);
    SendRecord(call, RecordBytes(r), jobId, done);
}

extern "C" void DICAPCheckResource(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId,
                                   const char* ResourceName, const char* ConnectType, const char* HostName,
                                   int32_t PortNumber, const char* AcceName, const char* CodeType, int32_t valueB,
                                   const char* UserID, const char* PassWord, int32_t valueC, char* MsgID,
                                   char* MsgText) {
    Call call(cv, kCheckResourceRow, rcode, MsgID, MsgText);
    ResourceRecord r;
    SetTexts(&r, {ResourceName, nullptr, ConnectType, HostName, AcceName, CodeType, UserID, PassWord});
    PUMCJDBG(4, "  ResourceName=%s,ConnectType=%s,HostName=%s,PortNumber=%ld\n",
             reinterpret_cast<intptr_t>(r.text[kName].c_str()), reinterpret_cast<intptr_t>(r.text[kConnType].c_str()),
             reinterpret_cast<intptr_t>(r.text[kHost].c_str()), PortNumber, 0);
    PUMCJDBG(4, "  AcceName=%s,CodeType=%s,UserID=%s,PassWord=%s\n",
             reinterpret_cast<intptr_t>(r.text[kAccess].c_str()), reinterpret_cast<intptr_t>(r.text[kCodeType].c_str()),
             reinterpret_cast<intptr_t>(r.text[kUser].c_str()), reinterpret_cast<intptr_t>(kPasswordShown), 0);
    r.number[kPort] = static_cast<uint32_t>(PortNumber);
    r.number[kValueB] = static_cast<uint32_t>(valueB);
    r.number[kValueC] = static_cast<uint32_t>(valueC);
    SendRecord(call, RecordBytes(r, true), jobId, done);
}

extern "C" void DICAPDelResource(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, int32_t ResourceID,
                                 char* MsgID, char* MsgText) {
    Call call(cv, kDelResourceRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(kDelResourceSize);
    if (request)
        request.writer().U32(kDelResourceIdAt, static_cast<uint32_t>(ResourceID));
    AnswerChain answer;
    call.Asynchronous(std::move(request), &answer, jobId, done);
}

extern "C" void DICAPInfResource(PUMCVT* cv, int32_t* rcode, uint32_t* done, uint32_t* jobId, void** ca,
                                 int16_t selector, int32_t* count, int32_t* ResourceID, int32_t* ResoKind,
                                 char* ResoName, char* secondText, int32_t* value8, int32_t* value12, int32_t* SiteKind,
                                 int32_t* valueA, char* ConnType, char* HostName, int32_t* PortNum, char* AcceName,
                                 char* CodeType, int32_t* valueB, char* UserID, char* PassWord, int32_t* valueC,
                                 int32_t* valueD, char* MsgID, char* MsgText) {
    Call call(cv, kInfResourceRow, rcode, MsgID, MsgText);
    const auto send = [&](Call& c, AnswerChain* answer) {
        Request request = c.NewRequest(kInfResourceSize);
        if (request)
            request.writer().U16(kWord1At, static_cast<uint16_t>(selector));
        if (!c.Asynchronous(std::move(request), answer, jobId, done))
            return false;
        DumpAnswer(answer->first());
        return true;
    };
    int32_t* const numbers[kNumbers] = {ResourceID, ResoKind, value8, value12, SiteKind,
                                        valueA,     PortNum,  valueB, valueC,  valueD};
    struct TextOut {
        char* out;
        size_t capacity;
    };
    const TextOut texts[kTexts] = {{ResoName, LUMVW_RESO_NAME_SIZE},     {secondText, LUMVW_RESO_TEXT_SIZE},
                                   {ConnType, LUMVW_RESO_CONNTYPE_SIZE}, {HostName, LUMVW_RESO_HOST_SIZE},
                                   {AcceName, LUMVW_RESO_ACCESS_SIZE},   {CodeType, LUMVW_RESO_CODETYPE_SIZE},
                                   {UserID, LUMVW_RESO_USER_SIZE},       {PassWord, LUMVW_RESO_PASSWORD_SIZE}};
    const auto read = [&](const BlockReader& block, size_t at, size_t* size) {
        ResourceRecord r;
        size_t next = 0;
        if (!ReadRecord(block, at, &r, &next))
            return false;
        for (int i = 0; i < kNumbers; ++i)
            *numbers[i] = static_cast<int32_t>(r.number[i]);
        for (int t = 0; t < kTexts; ++t)
            CopyText(texts[t].out, texts[t].capacity, r.text[t]);
        Wipe(&r.text[kPassword]);
        *size = next - at;
        return true;
    };
    // The answer carries the stored passwords: its blocks are zeroed before they are freed.
    Form2Layout layout{Form2Counters::kB, 0};
    layout.wipeAnswer = true;
    ListForm2(call, layout, 0, ca, send, read);
    if (call.ok())
        *count = static_cast<int32_t>(Form2Total(ca));
}

namespace lumvw {

Request ResourceRequest(Call& call, std::string_view record) {
    if (record.size() > kResourceRecordMax) {
        call.Fail(kResourceRecordTooLargeText);
        return {};
    }
    return OneRecordRequest(call, kResourceBlockSize, record);
}

void LogFailure(Call& call) {
    if (call.rcode() == kRcOk || call.row().logSource == nullptr)
        return;
    const std::string line = "(" + std::string(call.row().name) + ") Error. Rcode=%ld MsgID=%s MsgText=%s\n";
    LumcErrorLog_Dump0(1, call.row().logSource, 0, line.c_str(), call.rcode(), reinterpret_cast<intptr_t>(call.msgId()),
                       reinterpret_cast<intptr_t>(call.msgText()), 0, 0);
}

void Wipe(std::string* text) {
    text->resize(text->capacity());
    explicit_bzero(text->data(), text->size());
    text->clear();
}

} // namespace lumvw
