// The resource list: the resources registered on the server, 476-byte records from 324 of each
// answer block (list form 1; the request, 332 bytes with the mode at 324, goes out before op is
// looked at).
#include <string>

#include "dic_list.h"
#include "lumvw.h"

namespace lumvw {
namespace {

constexpr FunctionRow kGetResourceListRow{"DICAPGetResourceList", 2257, kR3,       true, Memory::kText, "VWGTRSLS",
                                          PathSource::kCopy,      0,    "vwgtrsls"};
constexpr uint32_t kResourceListRequestSize = 332;
constexpr size_t kModeAt = 324;
constexpr int32_t kResourceListStride = 476;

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
