// CQDETBLServer: the values of the current record's columns. Numbers are edited and converted by the
// data-item converter (puwccv00_M) and compared by its compute entry (puwccp00); character columns are
// served in place, trimmed of trailing blanks of the result's character set.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "code_page.h"
#include "lumcmfc_convert.h"
#include "lumcutf8.h"
#include "luwce.h"
#include "session/session.h"
#include "tblserver_table.h"

namespace {

// Type codes as stored at offset 2 of a column's entry; a code outside these lists gets no text,
// long or double.
constexpr int16_t kSmallInt = 21, kInt = 22, kZoned = 31, kPacked = 40, kFloat = 51, kDouble = 52;
constexpr int16_t kChar = 81, kVarChar = 82, kNChar = 91, kVarNChar = 92;
constexpr int kKeepBlanks = 16;
constexpr int kConverterWork = 512;

// A column's type, length, digits and value, read from its entry.
struct Column {
    // The value pointer refers into the record buffer and owns nothing, so a Column must not
    // outlive the table's record.
    int16_t type = 0;
    int32_t length = 0;
    int16_t precision = 0;
    int16_t scale = 0;
    const unsigned char* value = nullptr;
};

bool IsNumber(int16_t type) {
    switch (type) {
    case kSmallInt:
    case kInt:
    case kZoned:
    case kPacked:
    case kFloat:
    case kDouble:
        return true;
    default:
        return false;
    }
}

// The converter's source descriptor of a numeric column (length, digits and scale as their low bytes).
void SourceDescriptor(const Column& c, unsigned char desc[4]) {
    // Byte 0 is the type, byte 1 the length, byte 2 the digits and byte 3 the scale. Binary and
    // floating sources leave the last two at zero.
    std::memset(desc, 0, 4);
    switch (c.type) {
    case kSmallInt:
    case kInt:
        desc[0] = PUWC_T_BINARY;
        desc[1] = c.type == kSmallInt ? 2 : 4;
        break;
    case kFloat:
    case kDouble:
        desc[0] = PUWC_T_FLOAT;
        desc[1] = c.type == kFloat ? 4 : 8;
        break;
    default:
        desc[0] = c.type == kZoned ? PUWC_T_ZONED : PUWC_T_PACKED;
        desc[1] = static_cast<unsigned char>(c.length & 0xFF);
        desc[2] = static_cast<unsigned char>(c.precision & 0xFF);
        // The scale is biased by 0x80 so that one byte can carry either sign: scale 2 becomes 0x82
        // and scale -1 becomes 0x7F.
        desc[3] = static_cast<unsigned char>(0x80 + (c.scale & 0xFF));
        break;
    }
}

// The edit picture of a numeric column.
std::string Picture(const Column& c) {
    // Integer pictures hold the widest value with its sign: six positions fit -32768, eleven fit
    // -2147483648.
    switch (c.type) {
    case kSmallInt:
        return "-----9";
    case kInt:
        return "----------9";
    case kFloat:
        return "-9V.99999ES99";
    case kDouble:
        return "-9V.99999999999999ES999";
    default: {
        // The low bytes are read as signed, so a negative scale widens the integral part.
        // Precision 9 with scale 2 gives seven '-', a '9' and "V.99", room for a sign and seven
        // integral digits. Precision 2 with scale 2 would leave no '-', so the minimum of one
        // keeps a sign position: "-9V.99" shows 0.05.
        const int p = static_cast<signed char>(c.precision & 0xFF);
        const int s = static_cast<signed char>(c.scale & 0xFF);
        const int minus = std::max(p - s, 1);
        std::string picture(static_cast<size_t>(minus), '-');
        picture += '9';
        if (s > 0) {
            picture += "V.";
            picture.append(static_cast<size_t>(s), '9');
        }
        return picture;
    }
    }
}

// One conversion of the column's value into the target; true when the converter succeeded.
bool Convert(const Column& c, const void* targetDesc, void* target) {
    // The rounding option applies to each target: packed -1234567.89 converted to a binary integer
    // gives -1234568. The work area is local and zeroed, so nothing carries over from one
    // conversion to the next.
    static const PUWCOPT kOptions{PUWC_OPT_ROUND, 'E', 5};
    unsigned char source[4];
    SourceDescriptor(c, source);
    int32_t detail = 0;
    unsigned char work[kConverterWork] = {};
    PUWCCVPB block{&detail, &kOptions, source, c.value, targetDesc, target, nullptr, work};
    return puwccv00_M(&block) == 0;
}

// Inserts a ',' before every group of three digits (from the right) of the integral digits of an edited
// number: from its first digit up to the first '.' or the end; what stands before and after is kept.
std::string WithSeparators(const char* edited) {
    const std::string text(edited);
    // Without a '.', find returns npos, the largest size_t, and the minimum falls back to the
    // text's end.
    const size_t point = std::min(text.find('.'), text.size());
    size_t digit = 0;
    while (digit < point && (text[digit] < '0' || text[digit] > '9')) {
        ++digit;
    }
    if (digit >= point) {
        return text;
    }
    std::string out = text.substr(0, digit);
    for (size_t i = digit; i < point; ++i) {
        // For "-1234567.89" the digits start at 1 and the point is at 8, so commas go in before
        // positions 2 and 5: "-1,234,567.89". The test against the first digit stops "123" from
        // becoming ",123".
        if (i > digit && (point - i) % 3 == 0) {
            out += ',';
        }
        out += text[i];
    }
    return out + text.substr(point);
}

} // namespace

bool CQDETBLServer::UseUtf8() const {
    // All three conditions must hold; otherwise GetDataAsChar steps through the text by the
    // system's ANSI code page.
    return m_session != nullptr && m_session->GetRawDataCharSet() == DBAP_EXPRM_CHARSET_UTF8 && m_queryType == 2;
}

const unsigned char* CQDETBLServer::ColumnEntry(int column) const {
    const Table* t = m_table.get();
    // The column accessors rely on this check for a missing or unopened table and for the index
    // range, and take nullptr to mean that there is no such column.
    if (t == nullptr || t->opened == 0 || t->values == nullptr || column < 0 || column >= t->columnCount) {
        return nullptr;
    }
    return yssrv_ConstEntry(t->values, column);
}

unsigned char* CQDETBLServer::ColumnValue(int column) const {
    if (ColumnEntry(column) == nullptr || m_table->record == nullptr) {
        return nullptr;
    }
    // The slot is a byte offset from the start of the record, not from the end of its header.
    return reinterpret_cast<unsigned char*>(m_table->record) + yssrv_GetValueSlot(m_table->values, column);
}

namespace {

// The column's entry fields and value; false for an index outside the open table's columns.
bool ReadColumn(const unsigned char* entry, const unsigned char* value, Column* c) {
    // On false the Column keeps its defaults. In the entry the null indicator is at offset 0, type
    // at 2, length at 4, precision at 8 and scale at 10; this function leaves the indicator to its
    // callers.
    if (entry == nullptr || value == nullptr) {
        return false;
    }
    c->type = yssrv_GetI16(entry + 2);
    c->length = static_cast<int32_t>(yssrv_GetU32(entry + 4));
    c->precision = yssrv_GetI16(entry + 8);
    c->scale = yssrv_GetI16(entry + 10);
    c->value = value;
    return true;
}

} // namespace

// GetDataAsChar has already read the column successfully, so the result of ReadColumn is not
// tested again. The text handed out lies in m_text and lasts only until the next number is edited;
// on failure *text is left as it was.
int CQDETBLServer::EditNumber(int column, int separators, const char** text) {
    Column c;
    ReadColumn(ColumnEntry(column), ColumnValue(column), &c);
    const std::string picture = Picture(c);
    if (picture.size() > PUWC_PICTURE_MAX) {
        return 0; // digits no picture can show
    }
    // The edited target's descriptor is longer than the numeric ones: the picture's length stands
    // in bytes 6 and 7, low byte first, and the picture itself follows from byte 8.
    unsigned char target[8 + PUWC_PICTURE_MAX] = {};
    target[0] = PUWC_T_EDITED;
    target[6] = static_cast<unsigned char>(picture.size() & 0xFF);
    target[7] = static_cast<unsigned char>(picture.size() >> 8);
    std::memcpy(target + 8, picture.data(), picture.size());
    // Bytes the converter leaves unwritten must read as the terminator, because WithSeparators and
    // strlen below take m_text as a C string.
    std::memset(m_text, 0, sizeof m_text);
    if (!Convert(c, target, m_text)) {
        return 0;
    }
    m_text[kTextBufferSize - 1] = '\0';
    if (separators != 0) {
        const std::string with = WithSeparators(m_text);
        // Separators lengthen the text, so it is clipped to leave room for the terminator.
        const size_t kept = std::min(with.size(), static_cast<size_t>(kTextBufferSize - 1));
        std::memcpy(m_text, with.data(), kept);
        m_text[kept] = '\0';
    }
    const char* start = m_text;
    // The run of '-' in a picture leaves blanks before a short number; they are skipped by moving
    // the start, not the characters.
    while (*start == ' ') {
        ++start;
    }
    *text = start;
    return static_cast<int>(std::strlen(start));
}

// Returns the length in bytes. A column that cannot be read returns 0 and leaves *text alone,
// while a null value returns 0 and sets it to nullptr. Character text points into the record with
// no terminator of its own, so callers must go by the length.
int CQDETBLServer::GetDataAsChar(int column, int separators, const char** text, int blankMode) {
    Column c;
    if (!ReadColumn(ColumnEntry(column), ColumnValue(column), &c)) {
        return 0;
    }
    if (yssrv_GetI16(ColumnEntry(column)) != 0) {
        *text = nullptr;
        return 0;
    }
    if (IsNumber(c.type)) {
        return EditNumber(column, separators, text);
    }
    const char* start = nullptr;
    long scan = 0;
    switch (c.type) {
    case kChar:
    case kNChar:
        start = reinterpret_cast<const char*>(c.value);
        scan = c.length;
        break;
    case kVarChar:
    case kVarNChar: {
        // A count beyond its column is cut to the column.
        start = reinterpret_cast<const char*>(c.value) + 2;
        const long room = std::max<long>(c.length - 2, 0);
        // The column length includes the two-byte count. With length 6, a count of 100 is cut to 4
        // and a count of -3 becomes 0.
        scan = std::min<long>(std::max<long>(yssrv_GetI16(c.value), 0), room);
        break;
    }
    default:
        return 0;
    }
    *text = start;
    const bool utf8 = UseUtf8();
    const uint32_t codePage = utf8 ? 0 : qv::platform::GetACP();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(start);
    long at = 0, end = 0;
    // The scan runs forward by whole characters because a trail byte can equal a blank: in 83 40
    // 20 20 the 40 belongs to the first character, and the length is 2. A NUL ends the text in
    // either blank mode.
    while (at < scan && p[at] != 0) {
        long step = 0;
        if (utf8) {
            step = lumc_CharNextUTF8(start + at) - (start + at);
        } else {
            step = static_cast<long>(qv::platform::NextCharA(codePage, start + at, static_cast<size_t>(scan - at)));
        }
        // A step of at least one guarantees progress, and the upper bound keeps a lead byte cut
        // off by the column's end from counting bytes beyond it.
        step = std::max(1L, std::min(step, scan - at));
        // A blank is 0x20, or the full-width blank of the character set in use: 81 40 by code
        // page, E3 80 80 in UTF-8.
        const bool blank = (step == 1 && p[at] == 0x20) ||
                           (!utf8 && step == 2 && p[at] == 0x81 && p[at + 1] == 0x40) ||
                           (utf8 && step == 3 && p[at] == 0xE3 && p[at + 1] == 0x80 && p[at + 2] == 0x80);
        at += step;
        // The end moves only past characters that count, so inner and leading blanks stay and a
        // trailing run drops off.
        if (!blank || blankMode == kKeepBlanks) {
            end = at;
        }
    }
    return static_cast<int>(end);
}

// Returns 1 with *value set, or 0 with *value untouched for a null, a character column or a failed
// conversion.
int CQDETBLServer::GetDataAsLong(int column, long* value) {
    Column c;
    if (!ReadColumn(ColumnEntry(column), ColumnValue(column), &c) || IsNull(column) != 0) {
        return 0;
    }
    switch (c.type) {
    case kSmallInt:
        *value = yssrv_GetI16(c.value);
        return 1;
    case kInt:
        *value = static_cast<int32_t>(yssrv_GetU32(c.value));
        return 1;
    case kFloat:
    case kDouble: {
        // Floating values lose their fraction toward zero in the cast, 2.9 giving 2, whereas zoned
        // and packed ones are rounded by the converter, -12.5 giving -13.
        double d = 0;
        if (c.type == kFloat) {
            float f = 0;
            // Values lie back to back in the record with no promise of alignment, hence the copy
            // instead of a pointer cast.
            std::memcpy(&f, c.value, sizeof f);
            d = f;
        } else {
            std::memcpy(&d, c.value, sizeof d);
        }
        // A value no long holds has no long value (converting it would be undefined).
        if (!(std::fabs(d) < 9.2e18)) {
            // The negated comparison also brings NaN here, as every ordered comparison with NaN is
            // false.
            return 0;
        }
        *value = static_cast<long>(d);
        return 1;
    }
    case kZoned:
    case kPacked: {
        static const unsigned char kTarget[4] = {PUWC_T_BINARY, 4, 0, 0};
        int32_t number = 0;
        if (!Convert(c, kTarget, &number)) {
            return 0;
        }
        *value = number;
        return 1;
    }
    default:
        return 0;
    }
}

int CQDETBLServer::GetDataAsDouble(int column, double* value) {
    Column c;
    if (!ReadColumn(ColumnEntry(column), ColumnValue(column), &c) || IsNull(column) != 0) {
        return 0;
    }
    switch (c.type) {
    case kSmallInt:
        *value = yssrv_GetI16(c.value);
        return 1;
    case kInt:
        *value = static_cast<int32_t>(yssrv_GetU32(c.value));
        return 1;
    case kFloat: {
        float f = 0;
        std::memcpy(&f, c.value, sizeof f);
        *value = f;
        return 1;
    }
    case kDouble:
        std::memcpy(value, c.value, sizeof *value);
        return 1;
    case kZoned:
    case kPacked: {
        static const unsigned char kTarget[4] = {PUWC_T_FLOAT, 8, 0, 0};
        double number = 0;
        // The converter writes to a local, so a failure cannot disturb the caller's *value.
        if (!Convert(c, kTarget, &number)) {
            return 0;
        }
        *value = number;
        return 1;
    }
    default:
        return 0;
    }
}

int CQDETBLServer::GetDataType(int column) {
    const unsigned char* entry = ColumnEntry(column);
    return entry != nullptr ? yssrv_GetI16(entry + 2) : 0;
}

// A column the table lacks reports 0, just like one that is not null, so this cannot be used to
// test whether a column exists.
int CQDETBLServer::IsNull(int column) {
    const unsigned char* entry = ColumnEntry(column);
    return entry != nullptr && yssrv_GetI16(entry) != 0 ? -1 : 0;
}

// Only the indicator changes: the value bytes stay in the record and are readable again once the
// flag is cleared.
void CQDETBLServer::SetNull(int column, int null) {
    if (ColumnEntry(column) != nullptr) {
        yssrv_PutI16(yssrv_Entry(m_table->values, column), null != 0 ? -1 : 0);
    }
}

int CQDETBLServer::GetTotalDegit(int column) {
    const unsigned char* entry = ColumnEntry(column);
    return entry != nullptr ? yssrv_GetI16(entry + 8) : 0;
}

int CQDETBLServer::GetDecimalDegit(int column) {
    const unsigned char* entry = ColumnEntry(column);
    return entry != nullptr ? yssrv_GetI16(entry + 10) : 0;
}

int CQDETBLServer::GetDataLength(int column) {
    const unsigned char* entry = ColumnEntry(column);
    return entry != nullptr ? static_cast<int32_t>(yssrv_GetU32(entry + 4)) : 0;
}

// Returns the compute entry's code, 0 for success. An empty text also returns 0 but leaves *result
// alone, so callers should preset it to tell the two apart.
int CQDETBLServer::CompareDataValue(LUMCString first, LUMCString second, int* result) {
    if (first.IsEmpty() || second.IsEmpty()) {
        return 0;
    }
    *result = 0;
    // strtod skips leading white space and stops at the first character that is not part of a
    // number, so "12x" compares as 12 and "abc" as 0.
    const double a = std::strtod(first, nullptr);
    const double b = std::strtod(second, nullptr);
    static const unsigned char kOperand[4] = {PUWC_T_FLOAT, 8, 0, 0};
    unsigned char resultDesc[4] = {};
    unsigned char relation = 0;
    unsigned char work[PUWC_CP_WORK_SIZE] = {};
    PUWCCPST state{};
    state.size = PUWC_CP_STATE_SIZE;
    PUWCCPPB block{};
    block.work = work;
    block.state = &state;
    block.operation = PUWC_OP_COMPARE;
    block.sub_operation = 8;
    block.result_desc = resultDesc;
    block.result_value = &relation;
    block.operand1_desc = kOperand;
    block.operand1_value = &a;
    block.operand2_desc = kOperand;
    block.operand2_value = &b;
    const int rc = puwccp00(&block);
    // The relation is 1 for equal, 2 for first less than second and 3 for first greater; other
    // values are reported as 0.
    if (rc == 0) {
        *result = relation >= 1 && relation <= 3 ? relation : 0;
    }
    return rc;
}

int CQDETBLServer::CompareDataValue(CString first, CString second, int* result) {
    return CompareDataValue(MfcToLumc(first), MfcToLumc(second), result);
}
