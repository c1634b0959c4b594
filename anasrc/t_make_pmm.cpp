// The CSV byte automaton (see t_make_pmm.h).
#include "anasrc/t_make_pmm.h"

#include <cstring>

#include "qevasrc/qevaMemReserv.h"
#include "anasrc/ttlExprTrace.h"
#include "qevasrc/qevaCharLength.h"

namespace {

constexpr const char* kModule = "..\\anasrc\\com\\t_make_pmm";
constexpr unsigned char kSpecials[4] = {'&', '\'', '<', '>'};

// The position in kSpecials is also the offset of the byte's state within both special groups, so
// '<' gives 2.
int SpecialIndex(unsigned char b) {
    for (int k = 0; k < 4; ++k) {
        if (kSpecials[k] == b)
            return k;
    }
    return -1;
}

// Lead-byte length by the character-length rule.
int LeadLength(int32_t charCode, unsigned char b) {
    char c = static_cast<char>(b);
    int n = ttlGetCharLength(charCode, &c);
    // Each continuation group has three states, so lead - 2 must stay within 0 to 2.
    return n < 1 ? 1 : (n > 4 ? 4 : n);
}

// Copies the transitions only; id and outputs stay those of the target. The source row must be
// complete by then.
void Copy(CsvState* to, const CsvState* from) {
    std::memcpy(to->next, from->next, sizeof to->next);
}

// Successors of Start (unquoted = true: Plain's row differs only in '"').
void FillUnquoted(CsvState* const* s, CsvState* row, int32_t charCode, bool atFieldStart) {
    for (int b = 0; b < 256; ++b) {
        int special = SpecialIndex(static_cast<unsigned char>(b));
        int lead = LeadLength(charCode, static_cast<unsigned char>(b));
        // Separators, quotes and specials are tested before the lead length, so they keep their
        // role whatever length is reported. A lead byte of length 3 goes to the second
        // continuation state, which leaves two more bytes to consume.
        CsvState* to = s[CSV_ST_PLAIN];
        if (b == 0)
            to = s[CSV_ST_ERROR];
        else if (b == '"')
            to = atFieldStart ? s[CSV_ST_QUOTE_OPEN] : s[CSV_ST_ERROR];
        else if (b == ',')
            to = s[CSV_ST_FIELD_END];
        else if (b == '\r')
            to = s[CSV_ST_CARRIAGE_RETURN];
        else if (b == '\n')
            to = s[CSV_ST_LINE_FEED];
        else if (special >= 0)
            to = s[CSV_ST_PLAIN_SPECIAL + special];
        else if (lead > 1)
            to = s[CSV_ST_PLAIN_CONT + lead - 2];
        row->next[b] = to;
    }
}

// Inside quotes a comma, CR or LF is ordinary data and stays in the quoted state. A quote is
// undecided until the next byte, which AFTER_QUOTE judges.
void FillQuoted(CsvState* const* s, CsvState* row, int32_t charCode) {
    for (int b = 0; b < 256; ++b) {
        int special = SpecialIndex(static_cast<unsigned char>(b));
        int lead = LeadLength(charCode, static_cast<unsigned char>(b));
        CsvState* to = s[CSV_ST_QUOTED];
        if (b == 0)
            to = s[CSV_ST_ERROR];
        else if (b == '"')
            to = s[CSV_ST_AFTER_QUOTE];
        else if (special >= 0)
            to = s[CSV_ST_QUOTED_SPECIAL + special];
        else if (lead > 1)
            to = s[CSV_ST_QUOTED_CONT + lead - 2];
        row->next[b] = to;
    }
}

// A continuation state: any byte but NUL goes to `then`.
void FillContinuation(CsvState* const* s, CsvState* row, CsvState* then) {
    // The byte's own meaning is ignored, so a trail byte equal to ',' or '"' neither ends the
    // field nor touches the quoting.
    for (int b = 0; b < 256; ++b)
        row->next[b] = b == 0 ? s[CSV_ST_ERROR] : then;
}

} // namespace

extern "C" {

int ttlInitializePmmCSV(CsvAutomaton* automaton, QevaMemReserv** pool, QevaMsgContext* ctx) {
    // All states must exist before any row is filled, because the rows hold pointers to other
    // states.
    for (int32_t id = 0; id < CSV_STATE_COUNT; ++id) {
        auto* state = static_cast<CsvState*>(ttlMemReserv(pool, static_cast<int32_t>(sizeof(CsvState)), ctx));
        if (state == nullptr) {
            ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "ttlMemReserv error", __LINE__);
            return QEVA_ERR_MEMORY;
        }
        // The zeroed output pointer is the empty list that ttlAddOutput walks and that the stays
        // table tests for.
        std::memset(state, 0, sizeof *state);
        state->id = id;
        automaton->states[id] = state;
    }
    return QEVA_OK;
}

int ttlAddOutput(CsvState* state, int32_t code, int32_t word1, int32_t word2, QevaMemReserv** pool,
                 QevaMsgContext* ctx) {
    auto* out = static_cast<CsvOutput*>(ttlMemReserv(pool, static_cast<int32_t>(sizeof(CsvOutput)), ctx));
    if (out == nullptr) {
        ttlExprTrace(ctx, kModule, QEVA_ERR_MEMORY, "ttlMemReserv error", __LINE__);
        return QEVA_ERR_MEMORY;
    }
    out->code = code;
    out->word1 = word1;
    out->word2 = word2;
    // Walking the links rather than the nodes makes insertion at the head no special case. The
    // list stays ascending by code, and equal codes keep the order in which they were added.
    CsvOutput** at = &state->output;
    while (*at != nullptr && (*at)->code <= code)
        at = &(*at)->next;
    out->next = *at;
    *at = out;
    return QEVA_OK;
}

int ttlMakeCsvAutomatonAddOutput(CsvAutomaton* automaton, QevaMemReserv** pool, QevaMsgContext* ctx) {
    CsvState* const* s = automaton->states;
    struct {
        int32_t state, code, word1, word2;
    } const outputs[] = {
        {CSV_ST_START, CSV_OUT_RECORD_START, 0, 0},
        {CSV_ST_QUOTE_OPEN, CSV_OUT_QUOTED_FIELD, 0, 0},
        {CSV_ST_DOUBLED_QUOTE, CSV_OUT_SPECIAL, 1, CSV_MARK_DOUBLED_QUOTE | CSV_MARK_ESCAPE},
        {CSV_ST_FIELD_END, CSV_OUT_FIELD_END, 0, 0},
        {CSV_ST_CARRIAGE_RETURN, CSV_OUT_RECORD_END, 0, 0},
        {CSV_ST_LINE_FEED, CSV_OUT_RECORD_END, 0, 0},
        {CSV_ST_ERROR, CSV_OUT_SYNTAX_ERROR, 0, 0},
    };
    for (const auto& o : outputs) {
        int rc = ttlAddOutput(s[o.state], o.code, o.word1, o.word2, pool, ctx);
        if (rc != 0)
            return rc;
    }
    // A special byte gets the same output inside and outside quotes; only the state to return to
    // differs.
    for (int k = 0; k < 4; ++k) {
        int rc = ttlAddOutput(s[CSV_ST_PLAIN_SPECIAL + k], CSV_OUT_SPECIAL, 0, CSV_MARK_ESCAPE, pool, ctx);
        if (rc == 0)
            rc = ttlAddOutput(s[CSV_ST_QUOTED_SPECIAL + k], CSV_OUT_SPECIAL, 0, CSV_MARK_ESCAPE, pool, ctx);
        if (rc != 0)
            return rc;
    }
    return QEVA_OK;
}

// Builds states, then outputs, then transitions, and last the stays table, which needs both
// outputs and finished rows. The rows for Start, Plain and QUOTE_OPEN come first because the
// others are copied from them.
int ttlMakeCsvAutomaton(CsvAutomaton* automaton, int32_t charCode, QevaMemReserv** pool, QevaMsgContext* ctx) {
    int rc = ttlInitializePmmCSV(automaton, pool, ctx);
    if (rc == 0)
        rc = ttlMakeCsvAutomatonAddOutput(automaton, pool, ctx);
    if (rc != 0) {
        ttlExprTrace(ctx, kModule, rc, "ttlMakeCsvAutomaton error", __LINE__);
        return rc;
    }
    CsvState* const* s = automaton->states;
    FillUnquoted(s, s[CSV_ST_START], charCode, true);
    FillUnquoted(s, s[CSV_ST_PLAIN], charCode, false);
    FillQuoted(s, s[CSV_ST_QUOTE_OPEN], charCode);
    // Both rows are equal; the states differ in that only QUOTE_OPEN carries the quoted-field
    // output.
    Copy(s[CSV_ST_QUOTED], s[CSV_ST_QUOTE_OPEN]);
    // After a closing quote just four bytes are legal, set below over this default. In "x"y the y
    // therefore leads to the error state.
    for (int b = 0; b < 256; ++b)
        s[CSV_ST_AFTER_QUOTE]->next[b] = s[CSV_ST_ERROR];
    s[CSV_ST_AFTER_QUOTE]->next['"'] = s[CSV_ST_DOUBLED_QUOTE];
    s[CSV_ST_AFTER_QUOTE]->next[','] = s[CSV_ST_FIELD_END];
    s[CSV_ST_AFTER_QUOTE]->next['\r'] = s[CSV_ST_CARRIAGE_RETURN];
    s[CSV_ST_AFTER_QUOTE]->next['\n'] = s[CSV_ST_LINE_FEED];
    // The field goes on after a doubled quote. For "x""y" the path is QUOTE_OPEN, QUOTED,
    // AFTER_QUOTE, DOUBLED_QUOTE, QUOTED, AFTER_QUOTE.
    Copy(s[CSV_ST_DOUBLED_QUOTE], s[CSV_ST_QUOTE_OPEN]);
    // The byte after a separator or record end is again at a field start, where a quote may open a
    // field.
    Copy(s[CSV_ST_FIELD_END], s[CSV_ST_START]);
    Copy(s[CSV_ST_CARRIAGE_RETURN], s[CSV_ST_START]);
    // Must follow the copy, which sends LF to LINE_FEED. Start has no record-end output, so CR LF
    // ends one record instead of adding an empty one.
    s[CSV_ST_CARRIAGE_RETURN]->next['\n'] = s[CSV_ST_START];
    Copy(s[CSV_ST_LINE_FEED], s[CSV_ST_START]);
    // A special state acts like its base state for the next byte: a&b passes through PLAIN, a
    // special state and PLAIN.
    for (int k = 0; k < 4; ++k) {
        Copy(s[CSV_ST_PLAIN_SPECIAL + k], s[CSV_ST_PLAIN]);
        Copy(s[CSV_ST_QUOTED_SPECIAL + k], s[CSV_ST_QUOTED]);
    }
    // The error state is final; its row points at itself so that no successor is ever NULL.
    for (int b = 0; b < 256; ++b)
        s[CSV_ST_ERROR]->next[b] = s[CSV_ST_ERROR];
    // The states count down the bytes still due: a four-byte character enters at the third, then
    // passes the second and first before it returns to its base state.
    FillContinuation(s, s[CSV_ST_PLAIN_CONT], s[CSV_ST_PLAIN]);
    FillContinuation(s, s[CSV_ST_PLAIN_CONT + 1], s[CSV_ST_PLAIN_CONT]);
    FillContinuation(s, s[CSV_ST_PLAIN_CONT + 2], s[CSV_ST_PLAIN_CONT + 1]);
    FillContinuation(s, s[CSV_ST_QUOTED_CONT], s[CSV_ST_QUOTED]);
    FillContinuation(s, s[CSV_ST_QUOTED_CONT + 1], s[CSV_ST_QUOTED_CONT]);
    FillContinuation(s, s[CSV_ST_QUOTED_CONT + 2], s[CSV_ST_QUOTED_CONT + 1]);
    const CsvState* runs[2] = {s[CSV_ST_PLAIN], s[CSV_ST_QUOTED]};
    for (int k = 0; k < 2; ++k) {
        // A 1 marks a byte that leaves the state unchanged and produces no output. For ',' the
        // plain table holds 0 and the quoted one 1; an output on either base state would clear its
        // whole table.
        for (int b = 0; b < 256; ++b)
            automaton->stays[k][b] = runs[k]->output == nullptr && runs[k]->next[b] == runs[k] ? 1 : 0;
    }
    return QEVA_OK;
}

} // extern "C"
