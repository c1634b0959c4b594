// PUMHIWRT2, PUMHICLS2, the memory mode and the line count of a title text.
#include "table.h"

using namespace lumh;

extern "C" QV_EXPORT void PUMHIWRT2(void* /*context*/, int32_t* rcode, const yssrv_values* columns,
                                    const void* record, const char* /*selection*/, const char* masks, void* handle) {
    if (rcode == nullptr) {
        return;
    }
    Table* t = FromHandle(handle);
    // The columns written are those selected at the open.
    if (t == nullptr || !t->opened || t->errorState != kErrorNone || columns == nullptr || record == nullptr) {
        *rcode = LUMH_RC_ARGUMENT;
        return;
    }
    *rcode = WriteRecord(*t, columns, static_cast<const unsigned char*>(record), masks);
    // Running out of memory marks the table as failed: later records are refused and PUMHICLS2
    // discards the output.
    if (*rcode == LUMH_RC_MEMORY) {
        t->errorState = kErrorWrite;
    }
}

extern "C" QV_EXPORT void PUMHICLS2(void* /*context*/, int32_t* rcode, void* handle) {
    if (rcode == nullptr) {
        return;
    }
    Table* t = FromHandle(handle);
    if (t == nullptr) {
        *rcode = LUMH_RC_ARGUMENT;
        return;
    }
    *rcode = LUMH_RC_OK;
    if (t->opened) {
        bool ok = t->errorState == kErrorNone && WriteTrailer(*t);
        // Close stands before ok so that it runs even after a failed trailer, and Commit comes
        // last so that only a fully written and closed file replaces the one at the path.
        ok = t->output.Close() && ok;
        ok = ok && t->output.Commit();
        if (!ok) {
            t->output.Discard(); // a failed output leaves no file behind
            *rcode = LUMH_RC_ARGUMENT;
        }
        t->opened = false;
    } else if (t->errorState != kErrorNone) {
        t->output.Discard();
    }
    if (t->memoryMode) {
        return; // the handle stays for PUMH1_SJ_EndMemoryMode
    }
    FreeTable(t);
}

extern "C" QV_EXPORT int32_t PUMH1_SJ_StartMemoryMode(void** handle) {
    if (handle == nullptr) {
        return LUMH_RC_ARGUMENT;
    }
    Table* t = NewTable();
    if (t == nullptr) {
        *handle = nullptr;
        return LUMH_RC_MEMORY;
    }
    t->memoryMode = true;
    *handle = t->handle;
    return 0;
}

extern "C" QV_EXPORT HGLOBAL PUMH1_SJ_EndMemoryMode(void* handle) {
    Table* t = FromHandle(handle);
    if (t == nullptr) {
        return nullptr;
    }
    // PUMHICLS2 is what ends the text with its NUL and fits the block to it, so a table still open
    // yields null. The block is taken before FreeTable, and the caller then owns it.
    void* block = t->opened ? nullptr : t->output.TakeMemory();
    FreeTable(t);
    return block;
}

// Counts CRs, not pieces of text: "a", CR, LF, "b" gives 1, and a text without a CR gives 0.
extern "C" QV_EXPORT int32_t GetTextLineNumber(const char* text, void* /*handle*/) {
    if (text == nullptr) {
        return 0;
    }
    int32_t lines = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        // A two-byte character is stepped over whole. The check of the second byte keeps a lone
        // lead byte at the end from carrying the walk past the NUL.
        if (IsLeadByte(*p) && p[1] != 0) {
            p += 2;
            continue;
        }
        if (*p == '\r') {
            ++lines;
        }
        ++p;
    }
    return lines;
}
