// Conversion engine benchmark. Each case reports ns per call and calls per second (items_per_second); the
// snprintf and strtod cases are the C library's figures for the same values from the same run.
//
// Reference, not a gate: editing the cells of a 100 000-row, 10-column numeric table (one million edits) should
// take well under a second on one core, i.e. well under 1000 ns per edit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "luwce.h"

namespace {

// Times the conversion entries by filling a parameter block once and calling the entry inside the
// benchmark loop. The converter cases go through Convert with this one options record, so their
// figures differ by descriptors, value and entry point. Edited targets come from TextPicture or
// BlockFor before the loop starts, which keeps their set-up out of the measured time. The
// comparison and picture block cases run their own loops on other entries, and the two C library
// cases convert the same values for reference.
const PUWCOPT kCallers = {PUWC_OPT_ROUND, 'E', 5};
using Entry = uint16_t (*)(PUWCCVPB*);

// Packed 1234567890123.45 of 15 digits, scale 2.
const uint8_t kPackedDesc[4] = {PUWC_T_PACKED, 8, 15, 0x82};
const uint8_t kPackedValue[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x5C};

// Builds an 8-byte header followed by the picture characters. Byte 6 takes the character count and
// byte 7 stays zero, so the picture must not exceed 255 characters. "-----9" gives 14 bytes with 6
// in byte 6.
std::vector<uint8_t> TextPicture(const std::string& p) {
    std::vector<uint8_t> d(8 + p.size(), 0);
    d[0] = PUWC_T_EDITED;
    d[6] = static_cast<uint8_t>(p.size());
    std::memcpy(d.data() + 8, p.data(), p.size());
    return d;
}

// Lets puwcipb0 derive the target description from the source descriptor. The block is returned by
// value, so the caller must keep the vector alive while its data pointer is in use.
std::vector<uint8_t> BlockFor(const uint8_t* sourceDesc) {
    std::vector<uint8_t> block(PUWC_PICB_SIZE);
    PUWCIPBA arg = {sourceDesc, block.data()};
    puwcipb0(&arg);
    return block;
}

void Convert(benchmark::State& state, const void* sdesc, const void* svalue, const void* tdesc, Entry entry) {
    int32_t detail = 0;
    uint8_t work[PUWC_WORK_SIZE] = {};
    uint8_t target[128];
    PUWCCVPB block = {&detail, &kCallers, sdesc, svalue, tdesc, target, nullptr, work};
    for (auto _ : state) {
        // The blank fill is inside the timed loop, so its small cost is part of each converter
        // figure. ClobberMemory then makes the compiler treat the target as read, so the stores
        // cannot be dropped.
        std::memset(target, ' ', 32);
        benchmark::DoNotOptimize(entry(&block));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PackedToBinary4(benchmark::State& s) {
    const uint8_t d[4] = {PUWC_T_BINARY, 4, 0, 0};
    const uint8_t small[8] = {0x00, 0x00, 0x00, 0x00, 0x01, 0x23, 0x45, 0x6C}; // 12345.6 fits 4 bytes
    Convert(s, kPackedDesc, small, d, puwccv00_M);
}
void BM_PackedToDouble(benchmark::State& s) {
    const uint8_t d[4] = {PUWC_T_FLOAT, 8, 0, 0};
    Convert(s, kPackedDesc, kPackedValue, d, puwccv00_M);
}

template <int Kind> void BM_EditCallersPicture(benchmark::State& s) {
    // Kind: 0 '#'2, 1 '#'4, 2 'S'4, 3 'S'8, 4 packed (15, 2); odd template values of Compiled use puwcipb0 blocks.
    static const int16_t i2 = -1234;
    static const int32_t i4 = -123456789;
    static const float f4 = -1234.5f;
    static const double f8 = 3.141592653589793;
    static const uint8_t descs[5][4] = {{PUWC_T_BINARY, 2, 0, 0},
                                        {PUWC_T_BINARY, 4, 0, 0},
                                        {PUWC_T_FLOAT, 4, 0, 0},
                                        {PUWC_T_FLOAT, 8, 0, 0},
                                        {PUWC_T_PACKED, 8, 15, 0x82}};
    static const void* values[5] = {&i2, &i4, &f4, &f8, kPackedValue};
    static const char* pictures[5] = {"-----9", "----------9", "-9V.99999ES99", "-9V.99999999999999ES999",
                                      "-------------9V.99"};
    // Argument 0 passes the picture as text, argument 1 a block made by puwcipb0; the pair shows
    // what the form of the target description costs for the same value.
    const bool compiled = s.range(0) != 0;
    const std::vector<uint8_t> tdesc = compiled ? BlockFor(descs[Kind]) : TextPicture(pictures[Kind]);
    Convert(s, descs[Kind], values[Kind], tdesc.data(), puwccv00_M);
}

void BM_TextToDouble(benchmark::State& s) {
    // The 12 is the length of the literal without its terminating zero: one blank, the sign, five
    // digits, the point and four digits.
    const uint8_t sd[4] = {PUWC_T_CHAR, 0, 12, 0};
    const uint8_t td[4] = {PUWC_T_FLOAT, 8, 0, 0};
    Convert(s, sd, " -12345.6789", td, puwccv00_M);
}
void BM_TextToPacked(benchmark::State& s) {
    const uint8_t sd[4] = {PUWC_T_CHAR, 0, 12, 0};
    Convert(s, sd, " -12345.6789", kPackedDesc, puwccv00_M);
}
void BM_Reference_strtod(benchmark::State& s) {
    for (auto _ : s) benchmark::DoNotOptimize(std::strtod(" -12345.6789", nullptr));
    s.SetItemsProcessed(s.iterations());
}
void BM_Reference_snprintf(benchmark::State& s) {
    char out[32];
    const double v = 3.141592653589793;
    // Same value and same 14 decimals as the 8-byte floating edit case, so the two figures can be
    // set side by side. The 20 characters and the terminator fit the 32-byte buffer.
    for (auto _ : s) benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%.14E", v));
    s.SetItemsProcessed(s.iterations());
}

// Threads: the stateless converter scales; the serialised one contends on its lock.
void BM_ThreadsStateless(benchmark::State& s) {
    const uint8_t td[4] = {PUWC_T_FLOAT, 8, 0, 0};
    Convert(s, kPackedDesc, kPackedValue, td, puwccv00_M);
}
void BM_ThreadsSerialised(benchmark::State& s) {
    const uint8_t td[4] = {PUWC_T_FLOAT, 8, 0, 0};
    // Same descriptors and value as the stateless case; the entry is the sole difference, so the
    // gap between the two is the cost of serialising.
    Convert(s, kPackedDesc, kPackedValue, td, puwccv00cs);
}

// The session library's comparison: two doubles, three-way, on a prepared state area.
void BM_CompareDoubles(benchmark::State& s) {
    const uint8_t d8[4] = {PUWC_T_FLOAT, 8, 0, 0};
    double a = 1.5, b = 2.5;
    uint8_t result = 0;
    alignas(8) uint8_t work[PUWC_CP_WORK_SIZE] = {};
    PUWCCPST state = {};
    // The size has to be set before the first call, because the compute entry refuses a state area
    // whose size field differs.
    state.size = PUWC_CP_STATE_SIZE;
    PUWCCPPB block = {};
    block.work = work;
    block.state = &state;
    block.operation = PUWC_OP_COMPARE;
    // Sub-operation 8 asks for the three-way answer: 1 equal, 2 less, 3 greater. With 1.5 against
    // 2.5 the result byte becomes 2.
    block.sub_operation = 8;
    block.result_value = &result;
    block.operand1_desc = d8;
    block.operand1_value = &a;
    block.operand2_desc = d8;
    block.operand2_value = &b;
    for (auto _ : s) {
        benchmark::DoNotOptimize(puwccp00(&block));
        benchmark::DoNotOptimize(result);
    }
    s.SetItemsProcessed(s.iterations());
}

void BM_PictureBlock(benchmark::State& s) {
    uint8_t block[PUWC_PICB_SIZE];
    PUWCIPBA arg = {kPackedDesc, block};
    for (auto _ : s) {
        benchmark::DoNotOptimize(puwcipb0(&arg));
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(s.iterations());
}

} // namespace

BENCHMARK(BM_PictureBlock);
BENCHMARK(BM_PackedToBinary4);
BENCHMARK(BM_PackedToDouble);
BENCHMARK_TEMPLATE(BM_EditCallersPicture, 0)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_EditCallersPicture, 1)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_EditCallersPicture, 2)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_EditCallersPicture, 3)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_EditCallersPicture, 4)->Arg(0)->Arg(1);
BENCHMARK(BM_Reference_snprintf);
BENCHMARK(BM_TextToDouble);
BENCHMARK(BM_TextToPacked);
BENCHMARK(BM_Reference_strtod);
// Real time is needed here, since a thread blocked on a lock uses little processor time and the
// waiting would otherwise hardly show.
BENCHMARK(BM_ThreadsStateless)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_ThreadsSerialised)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_CompareDoubles);

BENCHMARK_MAIN();
