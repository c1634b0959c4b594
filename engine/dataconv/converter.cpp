// The converter: entry checks, descriptor checks, dispatch over the type pair, and the copy-in/copy-out of
// binary and floating values that may lie at any address.
//
// Everything a call needs lives in its Conversion record on the stack and in the caller's work area, so this one
// function serves puwccv00, puwccv00cs (under the library lock) and the stateless puwccv00_M. A call never
// changes the caller's parameter block or descriptors: the aligned temporaries are reached through the record,
// not by swapping the block's pointers.
#include <cmath>
#include <cstring>

#include "byte_order.h"
#include "conversion.h"

namespace luwce {
namespace {

// Work area layout (the rest up to 217 bytes belongs to the edit): the block and value pointers of the call and
// the conversion kind. Nothing in it is read back by a later call.
constexpr int kWorkBlockOffset = 0;
constexpr int kWorkPointersOffset = 8;
constexpr int kWorkKindOffset = 48;

Family FamilyOf(uint8_t type) {
    switch (type) {
    case PUWC_T_BINARY: return Family::Binary;
    case PUWC_T_FLOAT: return Family::Float;
    case PUWC_T_PACKED: return Family::Packed;
    case PUWC_T_ZONED: return Family::Zoned;
    case PUWC_T_DEC_C8:
    case PUWC_T_DEC_C9:
    case PUWC_T_DEC_E3: return Family::FurtherDecimal;
    case PUWC_T_EXTF_SINGLE:
    case PUWC_T_EXTF_DOUBLE: return Family::ExtFloat;
    case PUWC_T_CHAR:
    case PUWC_T_VARCHAR: return Family::Char;
    case PUWC_T_NCHAR:
    case PUWC_T_VARNCHAR: return Family::National;
    case PUWC_T_EDITED:
    case PUWC_T_EDITED2: return Family::Edited;
    default: return Family::Unknown;
    }
}

bool NumericLengthOk(const Desc& d) {
    if (d.family == Family::Binary) return d.length == 2 || d.length == 4;
    if (d.family == Family::Float) return d.length == 4 || d.length == 8;
    return true;
}

bool CharLengthOk(const Desc& d) {
    const bool national = d.family == Family::National;
    const int least = (national ? 2 : 1) + (d.variable ? 2 : 0);
    return d.length >= least && d.length <= (national ? kMaxNationalLength : kMaxCharLength);
}

int ExtLength(uint8_t type) { return type == PUWC_T_EXTF_SINGLE ? kExtSingleLength : kExtDoubleLength; }

// The byte length a decimal value may take: packed at most 20 bytes, zoned at most 38.
bool DecimalLengthOk(const Desc& d) {
    const int most = d.family == Family::Packed ? kMaxPackedBytes : kMaxDecimalDigits;
    return d.length >= 1 && d.length <= most;
}

// A source is refused when reading it by its descriptor would leave the fixed temporaries or its own bytes.
bool SourceOk(const Desc& s) {
    switch (s.family) {
    case Family::Binary:
    case Family::Float:
    case Family::FurtherDecimal: return true;
    case Family::Packed:
    case Family::Zoned:
        return DecimalLengthOk(s) && s.digits <= kMaxDecimalDigits && SourceScale(s) <= DecimalPositions(s);
    case Family::ExtFloat: return s.length == ExtLength(s.type);
    case Family::Char:
    case Family::National: return CharLengthOk(s);
    default: return false;
    }
}

bool TargetOk(const Desc& t) {
    switch (t.family) {
    case Family::Binary:
    case Family::Float:
    case Family::Edited: return true;
    case Family::FurtherDecimal: return t.digits >= 1 && t.digits <= kMaxDecimalDigits && TargetScale(t) <= t.digits;
    case Family::Packed:
    case Family::Zoned:
        return t.digits >= 1 && t.digits <= kMaxDecimalDigits && TargetScale(t) <= t.digits && DecimalLengthOk(t) &&
               DecimalPositions(t) >= t.digits;
    case Family::ExtFloat: return t.length == ExtLength(t.type);
    case Family::Char:
    case Family::National: return CharLengthOk(t);
    default: return false;
    }
}

using Routine = int (*)(Conversion&);

// The table of supported pairs; every other pair is unsupported.
Routine Pick(const Desc& s, const Desc& t) {
    const Family tf = t.family;
    const bool toNumber = tf == Family::Binary || tf == Family::Float;
    const bool toDecimal = tf == Family::Packed || tf == Family::Zoned;
    switch (s.family) {
    case Family::Binary:
    case Family::Float:
        if (toNumber) return BinaryFloatToBinaryFloat;
        if (toDecimal) return s.family == Family::Binary ? BinaryToDecimal : FloatToDecimal;
        if (tf == Family::ExtFloat) return NumberToExtFloat;
        if (tf == Family::Edited) return EditValue;
        return nullptr;
    case Family::Packed:
    case Family::Zoned:
        if (tf == Family::Binary) return DecimalToBinary;
        if (tf == Family::Float) return DecimalToFloat;
        if (toDecimal) return DecimalToDecimal;
        if (tf == Family::ExtFloat) return NumberToExtFloat;
        if (tf == Family::Edited && t.type == PUWC_T_EDITED) return EditValue;
        return nullptr;
    case Family::ExtFloat:
        return (toNumber || toDecimal || tf == Family::ExtFloat) ? ExtFloatToOther : nullptr;
    case Family::Char:
        if (toNumber) return TextToBinaryFloat;
        if (toDecimal) return TextToDecimal;
        return tf == Family::Char ? CharToChar : nullptr;
    case Family::National: return tf == Family::National ? CharToChar : nullptr;
    default: return nullptr;
    }
}

int KindOf(Routine r) {
    static constexpr Routine kRoutines[] = {BinaryFloatToBinaryFloat, BinaryToDecimal, FloatToDecimal,
                                            DecimalToBinary,          DecimalToFloat,  DecimalToDecimal,
                                            CharToChar,               TextToBinaryFloat, TextToDecimal,
                                            NumberToExtFloat,         ExtFloatToOther, EditValue};
    for (int i = 0; i < static_cast<int>(sizeof kRoutines / sizeof kRoutines[0]); ++i)
        if (kRoutines[i] == r) return i + 1;
    return 0;
}

void RecordCall(uint8_t* work, const PUWCCVPB* block, int kind) {
    const void* ptrs[] = {block->source_desc, block->source_value, block->target_desc, block->target_value};
    std::memcpy(work + kWorkBlockOffset, &block, sizeof block);
    std::memcpy(work + kWorkPointersOffset, ptrs, sizeof ptrs);
    work[kWorkKindOffset] = static_cast<uint8_t>(kind);
}

} // namespace

Desc ReadDesc(const void* raw) {
    Desc d;
    d.raw = static_cast<const uint8_t*>(raw);
    d.type = d.raw[0];
    d.family = FamilyOf(d.type);
    switch (d.family) {
    case Family::Char:
    case Family::National:
        d.length = GetU16LE(d.raw + 2);
        d.variable = d.type == PUWC_T_VARCHAR || d.type == PUWC_T_VARNCHAR;
        break;
    case Family::Packed:
    case Family::Zoned:
    case Family::FurtherDecimal:
        d.length = d.raw[1];
        d.digits = d.raw[2];
        d.scaleByte = d.raw[3];
        break;
    case Family::Edited: break; // the edit reads its own descriptor
    default: d.length = d.raw[1]; break;
    }
    return d;
}

int32_t ReadBinaryAt(int length, const uint8_t* p) {
    if (length == 2) {
        int16_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

double ReadFloatAt(int length, const uint8_t* p) {
    if (length == 4) {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

int32_t ReadBinary(const Conversion& c) { return ReadBinaryAt(c.src.length, c.srcValue); }

double ReadFloat(const Conversion& c) { return ReadFloatAt(c.src.length, c.srcValue); }

void WriteBinary(Conversion& c, int32_t v) {
    if (c.dst.length == 2) {
        const int16_t s = static_cast<int16_t>(v);
        std::memcpy(c.dstValue, &s, sizeof s);
    } else {
        std::memcpy(c.dstValue, &v, sizeof v);
    }
}

void WriteFloat(Conversion& c, double v) {
    if (c.dst.length == 4) {
        const float f = static_cast<float>(v);
        std::memcpy(c.dstValue, &f, sizeof f);
    } else {
        std::memcpy(c.dstValue, &v, sizeof v);
    }
}

TextSpan SourceText(const Conversion& c) {
    if (!c.src.variable) return {c.srcValue, c.src.length};
    int count = GetU16LE(c.srcValue);
    if (count > c.src.length - 2) count = c.src.length - 2;
    return {c.srcValue + 2, count};
}

uint16_t Convert(PUWCCVPB* block) {
    if (block == nullptr || block->detail == nullptr) return kResultFailed;
    int32_t* detailWord = block->detail;
    *detailWord = PUWC_D_OK;
    if (block->options == nullptr || block->source_desc == nullptr || block->source_value == nullptr ||
        block->target_desc == nullptr || block->target_value == nullptr || block->work == nullptr) {
        *detailWord = PUWC_D_UNSUPPORTED;
        return kResultFailed;
    }

    Conversion c;
    c.src = ReadDesc(block->source_desc);
    c.dst = ReadDesc(block->target_desc);
    c.srcValue = static_cast<const uint8_t*>(block->source_value);
    c.flags = block->options->flags;
    c.letter = block->options->letter;
    c.addend = block->options->addend;
    c.work = static_cast<uint8_t*>(block->work);

    Routine routine = nullptr;
    if (NumericLengthOk(c.src) && NumericLengthOk(c.dst) && SourceOk(c.src) && TargetOk(c.dst))
        routine = Pick(c.src, c.dst);
    if (routine == nullptr) {
        *detailWord = PUWC_D_UNSUPPORTED;
        return kResultFailed;
    }
    RecordCall(c.work, block, KindOf(routine));

    // The loops that normalise a floating value never end for infinity: such a source is invalid data.
    if (c.src.family == Family::Float && !std::isfinite(ReadFloat(c))) {
        *detailWord = PUWC_D_BAD_DATA;
        return kResultFailed;
    }

    uint8_t* callerTarget = static_cast<uint8_t*>(block->target_value);
    const bool numericTarget = c.dst.family == Family::Binary || c.dst.family == Family::Float;
    if (numericTarget) {
        std::memcpy(c.scratch, callerTarget, static_cast<size_t>(c.dst.length));
        c.dstValue = c.scratch;
    } else {
        c.dstValue = callerTarget;
    }
    const int result = routine(c);
    if (numericTarget) std::memcpy(callerTarget, c.scratch, static_cast<size_t>(c.dst.length));
    *detailWord = c.detail;
    return static_cast<uint16_t>(result);
}

} // namespace luwce
