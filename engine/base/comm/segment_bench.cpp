// Cost of one ASGSG0 + FRESG0 pair beside malloc + free of the same size: small and middle sizes
// come from the context's pools, 9000 bytes from a separate system block.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "client_context.h"
#include "lumcsysc.h"

namespace {

void BM_SegmentPair(benchmark::State& state) {
    PUMCVT* cv = lumc::MakeBareContext();
    const auto size = static_cast<uint32_t>(state.range(0));
    void* keep = nullptr;  // keeps the pool alive, as a context with work in flight does
    int32_t rc = 0;
    ASGSG0(cv, &rc, size, 0, &keep);
    for (auto _ : state) {
        void* segment = nullptr;
        ASGSG0(cv, &rc, size, 0, &segment);
        benchmark::DoNotOptimize(segment);
        FRESG0(cv, &rc, &segment);
    }
    lumc::DestroyContext(cv);
}

void BM_MallocPair(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = std::malloc(size);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}

BENCHMARK(BM_SegmentPair)->Arg(32)->Arg(1070)->Arg(9000);
BENCHMARK(BM_MallocPair)->Arg(32)->Arg(1070)->Arg(9000);

}  // namespace

BENCHMARK_MAIN();
