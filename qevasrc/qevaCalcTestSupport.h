// Test support of the calculation kernel: slot values made by hand, a picture of a value, and a
// formula set built from an expression with its arguments on slots 0, 1, ... (or all on slot 0).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qevasrc/qevaCalcExpress.h"
#include "qevasrc/qevaParJCond.h"
#include "qevasrc/qevaTestContext.h"

namespace qeva::testing {

inline QevaItemData Empty() {
    QevaItemData v{};
    v.type = QEVA_IT_EMPTY;
    return v;
}
// Value-initialisation clears the other fields, so a test sets just what its type uses.
inline QevaItemData Int(int64_t n) {
    QevaItemData v{};
    v.type = QEVA_IT_INT;
    qevaInt64ToWords(n, v.value);
    return v;
}
// Also makes averages: with QEVA_IT_AVG_FIX and a count, `text` is the undivided sum. The value is
// parsed into the four-word form whatever `type` says.
inline QevaItemData Fix(const char* text, int32_t type = QEVA_IT_FIX, int32_t count = 0) {
    QevaItemData v{};
    v.type = type;
    v.count = count;
    EXPECT_EQ(qevaStringToDbl(text, static_cast<int32_t>(std::strlen(text)), v.value), 0);
    return v;
}
// Keeps the sum and the count apart, as Describe shows them: 10 over 4 prints "avg:10/4".
inline QevaItemData AvgInt(int64_t sum, int32_t count) {
    QevaItemData v = Int(sum);
    v.type = QEVA_IT_AVG_INT;
    v.count = count;
    return v;
}
// The text is a heap copy made by strdup, so the value needs an owner; Slots passes its values to
// qevaClearItemData. `escapes` is stored as given and not counted from the text.
inline QevaItemData Text(const char* text, uint32_t flags = 0, int32_t escapes = 0) {
    QevaItemData v{};
    v.type = QEVA_IT_TEXT;
    v.textLength = static_cast<int32_t>(std::strlen(text));
    v.text = strdup(text);
    v.textFlags = flags;
    v.escapeCount = escapes;
    return v;
}

// The tag in front keeps equal numbers of different types apart, as in "int:5" and "fix:5".
inline std::string Describe(const QevaItemData& v, const std::vector<QevaItemData>& slots) {
    char buf[QEVA_LFIX_STRING_SIZE];
    switch (v.type) {
    case QEVA_IT_EMPTY:
        return "empty";
    case QEVA_IT_EMPTY_TEXT:
        return "etext";
    case QEVA_IT_TEXT:
        // Built from textLength, so no terminator is needed.
        return "text:" + std::string(v.text, static_cast<size_t>(v.textLength));
    case QEVA_IT_INT:
        return "int:" + std::to_string(qevaWordsToInt64(v.value));
    case QEVA_IT_FIX:
        qevaDblToString(v.value, buf);
        return std::string("fix:") + buf;
    case QEVA_IT_LONGFIX:
        qevaLDblToString(v.value, buf);
        return std::string("lfix:") + buf;
    case QEVA_IT_AVG_INT:
        return "avg:" + std::to_string(qevaWordsToInt64(v.value)) + "/" + std::to_string(v.count);
    case QEVA_IT_AVG_FIX:
        qevaDblToString(v.value, buf);
        return std::string("avg:") + buf + "/" + std::to_string(v.count);
    case QEVA_IT_REF:
        // The first value word is the index of the slot referred to. References are followed until
        // another type is found, so they must not form a circle.
        return "ref:" + Describe(slots[v.value[0]], slots);
    default:
        return "type" + std::to_string(v.type);
    }
}

// A formula set whose arguments take slots 0, 1, ... in order of appearance, or all slot 0.
struct Formulas {
    // Owned by this object: hand it on by reference, since a copy would hold the same pointer and
    // release it again.
    QevaRpnFormulaSet* set = nullptr;
    Formulas(int kind, const char* text, bool oneSlot = false) : Formulas(kind, text, {}, oneSlot) {}
    // `slotOf` gives the slot of each argument in order of appearance (an engine sharing one slot
    // between several uses of a field).
    Formulas(int kind, const char* text, std::vector<int32_t> slotOf, bool oneSlot = false) {
        TestContext t;
        QevaParseInfo info{};
        EXPECT_EQ(qevaParShiftState(kind, QEVA_INPUT_CSV, 0, &info, text, &t.ctx), 0) << text << t.trace();
        // Counts arguments across all formulas and keeps running under slotOf: with slotOf {0, 0}
        // and three arguments the slots are 0, 0 and 2.
        int32_t slot = 0;
        for (int32_t f = 0; f < info.formulaCount; ++f)
            for (int32_t k = 0; k < info.formulas[f].tokenCount; ++k)
                for (int32_t a = 0; a < info.formulas[f].tokens[k].argCount; ++a)
                    info.formulas[f].tokens[k].args[a].slot =
                        oneSlot                                         ? 0
                        : static_cast<size_t>(slot) < slotOf.size()     ? slotOf[static_cast<size_t>(slot++)]
                                                                        : slot++;
        // The slots have to be in the parsed tokens before this call, which builds the set from
        // them.
        EXPECT_EQ(qevaReversePolishFormula(kind, &set, &info, nullptr, &t.ctx), 0) << text << t.trace();
        qevaFreeParseInfo(&info);
    }
    ~Formulas() { qevaFreeRpnFormula(&set); }
};

// Takes over the values and clears them all at the end, so their texts must not be released
// elsewhere.
struct Slots {
    std::vector<QevaItemData> v;
    explicit Slots(std::vector<QevaItemData> values) : v(std::move(values)) {}
    ~Slots() {
        for (QevaItemData& d : v)
            qevaClearItemData(&d);
    }
};

} // namespace qeva::testing
