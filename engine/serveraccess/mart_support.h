// What the mart classes share: the head information held for one request, the text cut to a
// server length, and the conversion of the MFC head arrays.
#pragma once

#include <cstdint>
#include <utility>

#include "access_frame.h"
#include "clients/lumvw_mart.h"
#include "lumcmfc_convert.h"
#include "serveraccess/mart.h"

namespace lumi::mart {

// The head information of one request: built when both arrays are given and not empty, freed when
// the request has gone, whatever path the method takes.
class HeadInfoHold {
public:
    HeadInfoHold(LumcHeadArray* heads, LumcFlagArray* flags);
    ~HeadInfoHold();
    HeadInfoHold(const HeadInfoHold&) = delete;
    HeadInfoHold& operator=(const HeadInfoHold&) = delete;

    // False when the block was needed but could not be built.
    bool ok() const { return ok_; }
    const MartHeadInfo* get() const { return static_cast<const MartHeadInfo*>(block_); }

private:
    void* block_ = nullptr;
    bool ok_ = true;
};

// `text` cut to `maximum` bytes on a character boundary (CQDEIBasemart::MartStrmbCopy).
LUMCString Cut(const LUMCString& text, int maximum);

// The engine arrays of an MFC head table: the outer array converted, its elements as they are.
struct MfcHeads {
    MfcHeads(CPtrArray* heads, CUIntArray* flags);
    LumcHeadArray* heads() { return hasHeads_ ? &heads_ : nullptr; }
    LumcFlagArray* flags() { return hasFlags_ ? &flags_ : nullptr; }

private:
    LumcHeadArray heads_;
    LumcFlagArray flags_;
    bool hasHeads_;
    bool hasFlags_;
};

inline PUMCVT* Client(void* cv) {
    return static_cast<PUMCVT*>(cv);
}

// A name list read to its end, one name per call into a field of `NameSize` bytes:
// `next(answer, context, name)` calls the list function (the mart lists take no mode).
template <size_t NameSize, class Next> int NameList(CQDEDRegisterMessage* messages, LumcNameArray* names, Next&& next) {
    char name[NameSize] = {};
    return ReadList(
        messages, [&] { names->RemoveAll(); },
        [&](Answer& a, int32_t, void** context) {
            name[0] = '\0';
            next(a, context, name);
        },
        [&] { names->Add(LUMCString(name)); });
}

// The MFC form of a name list: `call(engineNames)` fills the engine list, copied out only on 1.
template <class EngineCall> int MfcNameList(CStringArray* names, EngineCall&& call) {
    return MfcOnSuccess<LumcNameArray>(names, std::forward<EngineCall>(call));
}

// True when `value` is one of `allowed`.
template <size_t N> bool OneOf(int32_t value, const int32_t (&allowed)[N]) {
    for (int32_t a : allowed)
        if (a == value)
            return true;
    return false;
}

} // namespace lumi::mart
