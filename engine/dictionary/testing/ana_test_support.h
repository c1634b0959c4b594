// The fixture of the analysis-call tests: DictionaryTest with every segment a block of its own
// (PUMCALIM=1, read when the context's allocator starts), so AddressSanitizer sees any read or
// write past a request, answer, cursor or packet segment.
#pragma once

#include "ana_answer_rules.h"
#include "dictionary_test_support.h"

namespace lumvw::testing {

class AnalysisTest : public DictionaryTest {
protected:
    AnalysisTest() { env_.Set("PUMCALIM", "1"); }
};

} // namespace lumvw::testing
