// The formula info of a run: the group definition, the work-item list and the formula set.
//
// The aggregation expression is parsed by the common calculation parser; every reference it
// reports then gets the index of the work item it reads (its value slot), so that the evaluator
// reads what the grouping kept for that item and kind.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "anasrc/ttlExprTrace.h"
#include "anasrc/ttlFormulaInfo.h"
#include "qevasrc/qevaBuf.h"
#include "qevasrc/qevaComFunc.h"
#include "qevasrc/qevaLibMsg.h"
#include "qevasrc/qevaReturnCode.h"

namespace {

// Builds everything a run needs to know about its two expressions. iAnalyzeFormula reads the group
// condition, parses the aggregation expression, has ttlMakeExistingInfo collect the distinct work
// items and write each one's index into the parse result, and then turns that result into reverse
// Polish form. The order matters, because the slots must be in the parse result before the last
// step takes it. The caller gets *set and *out only on success; after any failure all partial
// results are freed.
constexpr const char* kModule = "..\\anasrc\\com\\t_par1";
// Argument number of Rcondition in the export's argument list (message 05117).
constexpr int32_t kArgRcondition = 8;

void Trace(QevaMsgContext* ctx, int rc, const char* text, int line) {
    ttlExprTrace(ctx, kModule, rc, text, line);
}
int Memory(QevaMsgContext* ctx, int line) {
    return ttlExprMemory(ctx, kModule, line);
}

// number counts formulas from 1, so callers add 1 to their zero-based index.
void AggregationError(QevaMsgContext* ctx, int32_t number) {
    QevaLibLo_SetMessage(ctx, "05113", 2, number, qevaEngineName(ctx));
}

// Work-item kind of a reference token; -1 when the token is no reference.
int32_t KindOf(const QevaParseToken& token, const QevaParseArg& arg) {
    switch (token.kind) {
    case QEVA_TK_ITEM:
        return EXIST_FIRST;
    case QEVA_TK_RLEN:
        return EXIST_RLEN;
    case QEVA_TK_VAL:
        return EXIST_VAL;
    case QEVA_TK_AVG:
        return EXIST_AVG;
    case QEVA_TK_MAX:
        return EXIST_MAX;
    case QEVA_TK_MIN:
        return EXIST_MIN;
    case QEVA_TK_SUM:
        return EXIST_SUM;
    case QEVA_TK_COUNT:
        // A count without argument text becomes its own kind, which carries no name and is shared
        // by all such counts.
        return arg.text == nullptr || arg.length == 0 ? EXIST_COUNT_ALL : EXIST_COUNT_ITEM;
    default:
        return -1;
    }
}

// Appends a work item; its index in *index.
int Append(ExistingInfo* list, int32_t kind, int32_t column, const char* name, int32_t length, int32_t itemNumber,
           int32_t* index, QevaMsgContext* ctx) {
    // The list grows by a fixed step and may move in memory, so other code refers to items by
    // index, not by pointer.
    if (list->count == list->capacity) {
        const int32_t capacity = list->capacity + ANALYZE_EXISTING_GROW;
        void* grown = std::realloc(list->items, sizeof(ExistingItem) * static_cast<size_t>(capacity));
        // The old list is still intact and owned by the caller here, which frees it through
        // FreeExisting.
        if (grown == nullptr) {
            return Memory(ctx, __LINE__);
        }
        list->items = static_cast<ExistingItem*>(grown);
        list->capacity = capacity;
    }
    // The name is copied because the parse result it comes from is freed before the run starts
    // using the list.
    char* copy = nullptr;
    if (name != nullptr) {
        copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (copy == nullptr) {
            return Memory(ctx, __LINE__);
        }
        std::memcpy(copy, name, static_cast<size_t>(length));
        copy[length] = '\0';
    }
    // The count goes up only after the entry is complete, so FreeExisting never meets a
    // half-filled item. A nameless item has a null name and length 0.
    list->items[list->count] = ExistingItem{kind, column, copy, name != nullptr ? length : 0, itemNumber, -1};
    *index = list->count++;
    return 0;
}

void FreeExisting(ExistingInfo* list) {
    if (list == nullptr) {
        return;
    }
    for (int32_t i = 0; i < list->count; ++i) {
        std::free(list->items[i].name);
    }
    std::free(list->items);
    std::free(list);
}

} // namespace

// Only looks the item up and never adds it. A return of 0 with *index still -1 means the name is
// valid but new, and the caller must append it.
int ttlAlreadyRegistItemCheck(const ExistingInfo* existing, int32_t kind, const char* name, int32_t length,
                              int32_t inputType, int32_t charCode, AnalyzeFormulaInfo* info, int32_t* index,
                              int32_t* column, QevaMsgContext* ctx) {
    *index = -1;
    *column = -1;
    if (kind != EXIST_COUNT_ALL) {
        int rc = 0;
        // The name is handled before the search, so for XML the path goes to ttlRegistPath and
        // yields its column even when the item turns out to be known. For CSV the column stays -1.
        if (inputType == ANALYZE_IN_XML) {
            rc = ttlRegistPath(info, charCode, name, length, column, ctx);
        } else {
            rc = qevaCheckProhibitionCharacter(charCode, length, name, ctx);
        }
        if (rc != 0) {
            return rc;
        }
    }
    for (int32_t i = 0; i < existing->count; ++i) {
        const ExistingItem& e = existing->items[i];
        if (e.kind != kind) {
            continue;
        }
        // An item is identified by its kind and the exact bytes of its name. Two sums of "a" share
        // one slot, while a sum and an average of "a" take two.
        if (kind == EXIST_COUNT_ALL ||
            (e.nameLength == length && std::memcmp(e.name, name, static_cast<size_t>(length)) == 0)) {
            *index = i;
            return 0;
        }
    }
    return 0;
}

// On failure the list is freed here and *existing stays NULL, so the caller has nothing to
// release.
int ttlMakeExistingInfo(QevaParseInfo* parse, int32_t inputType, int32_t charCode, AnalyzeFormulaInfo* info,
                        ExistingInfo** existing, QevaMsgContext* ctx) {
    *existing = nullptr;
    auto* list = static_cast<ExistingInfo*>(std::calloc(1, sizeof(ExistingInfo)));
    if (list == nullptr) {
        return Memory(ctx, __LINE__);
    }
    list->items = static_cast<ExistingItem*>(std::calloc(ANALYZE_EXISTING_GROW, sizeof(ExistingItem)));
    if (list->items == nullptr) {
        std::free(list);
        return Memory(ctx, __LINE__);
    }
    list->capacity = ANALYZE_EXISTING_GROW;
    for (int32_t f = 0; f < parse->formulaCount; ++f) {
        QevaParseFormula& formula = parse->formulas[f];
        for (int32_t t = 0; t < formula.tokenCount; ++t) {
            QevaParseToken& token = formula.tokens[t];
            // A token without arguments, such as an operator, is skipped here, so a negative kind
            // means a token that has arguments but is no known reference.
            for (int32_t a = 0; a < token.argCount; ++a) {
                QevaParseArg& arg = token.args[a];
                const int32_t kind = KindOf(token, arg);
                if (kind < 0) {
                    qevaInternalErrMsg(ctx, kModule, __LINE__);
                    Trace(ctx, QEVA_ERR_GENERAL, "The processing has been abnormally terminated", __LINE__);
                    FreeExisting(list);
                    return QEVA_ERR_GENERAL;
                }
                // An RLEN token must have its digits flag set. The digits are not part of the
                // item, so two rlen references to one name with different digits share a slot.
                if (kind == EXIST_RLEN && token.digitsFlag == 0) {
                    Trace(ctx, QEVA_ERR_ARGUMENT, "The number of an argument is wrong", __LINE__);
                    AggregationError(ctx, f + 1);
                    FreeExisting(list);
                    return QEVA_ERR_ARGUMENT;
                }
                // CSV names are kept and compared without their "$".
                const char* name = arg.text;
                int32_t length = arg.length;
                // "$a" is looked up and stored as "a". Only the first "$" is dropped, and XML
                // paths are left as they are.
                if (kind != EXIST_COUNT_ALL && inputType != ANALYZE_IN_XML && length > 0 && name[0] == '$') {
                    ++name;
                    --length;
                }
                int32_t index = -1;
                int32_t column = -1;
                int rc = ttlAlreadyRegistItemCheck(list, kind, name, length, inputType, charCode, info, &index, &column,
                                                   ctx);
                if (rc == 0 && index < 0) {
                    rc = Append(list, kind, column, kind == EXIST_COUNT_ALL ? nullptr : name, length, f, &index, ctx);
                }
                if (rc != 0) {
                    // Memory and internal errors are not the fault of the expression, so they do
                    // not get the message that points at a formula.
                    if (rc != QEVA_ERR_MEMORY && rc != QEVA_ERR_GENERAL) {
                        AggregationError(ctx, f + 1);
                    }
                    FreeExisting(list);
                    return rc;
                }
                // The index stays valid when the list grows later, since items are only ever added
                // at the end.
                arg.slot = index;
            }
        }
    }
    *existing = list;
    return 0;
}

int iAnalyzeFormula(QevaRpnFormulaSet** set, AnalyzeContext* context, const char* gcondition, const char* rcondition,
                    AnalyzeFormulaInfo** out, QevaMsgContext* ctx) {
    *set = nullptr;
    *out = nullptr;
    auto* info = static_cast<AnalyzeFormulaInfo*>(std::calloc(1, sizeof(AnalyzeFormulaInfo)));
    if (info == nullptr) {
        return Memory(ctx, __LINE__);
    }
    info->tags.idCounter = 1;
    QevaParseInfo parse{};
    // Usable from every step, because parse starts zeroed and *set starts as NULL. Messages that
    // read parse must be set before this is called, since it frees parse.
    auto fail = [&](int rc, const char* step, int line) {
        qevaAddErrTrace(ctx ? ctx->errTrace : nullptr, "[ERR][%d],%s error,File[%s(%d)]\n", rc, step, kModule, line);
        qevaFreeParseInfo(&parse);
        qevaFreeRpnFormula(set);
        iFreeFormulaInfo(info);
        std::free(info);
        return rc;
    };
    const bool xml = context->inputType == ANALYZE_IN_XML;

    int rc = iAnalyzeFormulaG(context->inputType, info, gcondition, context->charCode, &info->group, ctx);
    if (rc != 0) {
        // Both kinds of expression error become the code for the group condition, so the caller
        // can tell which argument was wrong. Other codes pass through.
        return fail(rc == QEVA_ERR_ARGUMENT || rc == QEVA_ERR_NUMERIC ? ANALYZE_ERR_GCONDITION : rc, "iAnalyzeFormulaG",
                    __LINE__);
    }

    rc = qevaParShiftState(QEVA_EXPR_AGGREGATION, xml ? QEVA_INPUT_XML : QEVA_INPUT_CSV, context->charCode, &parse,
                           rcondition, ctx);
    // Overflow has its own message, which names the argument as a whole instead of a single
    // formula.
    if (rc == QEVA_ERR_OVERFLOW) {
        QevaLibLo_SetMessage(ctx, "05117", 2, kArgRcondition, qevaEngineName(ctx));
        return fail(ANALYZE_ERR_RCONDITION, "qevaParShiftState", __LINE__);
    }
    if (rc == QEVA_ERR_ARGUMENT || rc == QEVA_ERR_NUMERIC) {
        // The formula after those already counted is reported: with formulaCount at 2, the message
        // names formula 3.
        AggregationError(ctx, parse.formulaCount + 1);
        return fail(ANALYZE_ERR_RCONDITION, "qevaParShiftState", __LINE__);
    }
    if (rc != 0) {
        return fail(rc, "qevaParShiftState", __LINE__);
    }

    // The list goes straight into info, so from here on iFreeFormulaInfo releases it if a later
    // step fails.
    rc = ttlMakeExistingInfo(&parse, context->inputType, context->charCode, info, &info->existing, ctx);
    if (rc != 0) {
        return fail(rc == QEVA_ERR_ARGUMENT || rc == QEVA_ERR_NUMERIC ? ANALYZE_ERR_RCONDITION : rc,
                    "ttlMakeExistingInfo", __LINE__);
    }

    int32_t failing = -1;
    rc = qevaReversePolishFormula(QEVA_EXPR_AGGREGATION, set, &parse, &failing, ctx);
    if (rc == QEVA_ERR_ARGUMENT || rc == QEVA_ERR_NUMERIC) {
        // failing is a zero-based formula index set by the call, hence the added 1.
        AggregationError(ctx, failing + 1);
        return fail(ANALYZE_ERR_RCONDITION, "qevaReversePolishFormula", __LINE__);
    }
    if (rc != 0) {
        return fail(rc, "qevaReversePolishFormula", __LINE__);
    }

    qevaFreeParseInfo(&parse);
    // Both expressions must be NUL-terminated strings. The sum is made in 64 bits from their byte
    // lengths plus a fixed extra.
    info->lineSize = static_cast<uint64_t>(std::strlen(gcondition)) + std::strlen(rcondition) + ANALYZE_LINE_SIZE_EXTRA;
    *out = info;
    return 0;
}
