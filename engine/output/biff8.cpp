// The BIFF8 workbook writer. Each record is made in a small buffer and written with one call, so a
// book in progress never sits in memory; the stream's own position is tracked in m_streamPos, which
// is also the offset each sheet's BOUNDSHEET is patched with.
#include "biff8.h"

#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "code_page.h"
#include "writers.h"

namespace biff8 {
namespace {

using namespace qv::platform;

// Little-endian fields of a record body.
struct Body {
    std::string bytes;
    Body& U8(uint32_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        return *this;
    }
    Body& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    Body& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Body& F64(double d) {
        uint64_t bits = std::bit_cast<uint64_t>(d);
        return U32(static_cast<uint32_t>(bits)).U32(static_cast<uint32_t>(bits >> 32));
    }
    Body& Bytes(const std::string& s) {
        bytes += s;
        return *this;
    }
};

// Fixed values of the BOF record.
constexpr uint16_t kBiff8Version = 0x0600;
constexpr uint16_t kBofGlobals = 0x0005;
constexpr uint16_t kBofWorksheet = 0x0010;
constexpr uint16_t kBofBuild = 0x1917;
constexpr uint16_t kBofYear = 0x07CD;
constexpr uint32_t kBofHistory = 0x000040C1;
constexpr uint32_t kBofLowestVersion = 0x00000106;

constexpr uint16_t kCodePageUtf16 = 1200;
constexpr int kWriteAccessBlanks = 109;
constexpr uint16_t kCountryJapan = 81;
constexpr uint16_t kRowHeightTwips = 270;
constexpr uint16_t kWindow2Selected = 0x06B6;
constexpr uint16_t kWindow2Other = 0x04B6;
constexpr uint16_t kColumnWidthXf = 15;
constexpr uint32_t kStorageMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE; // 0x1012
constexpr uint32_t kStreamMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE;      // 0x1011
constexpr int kFixedPointBuffer = 400; // "%.13f" of any double: up to 309 digits, sign, point, 13 decimals

Body Bof(uint16_t type) {
    Body b;
    b.U16(kBiff8Version).U16(type).U16(kBofBuild).U16(kBofYear).U32(kBofHistory).U32(kBofLowestVersion);
    return b;
}

Body Word(uint32_t v) {
    return Body().U16(v);
}

// The XF record for index `xf`: style XFs 0-20, then the framed cells of border codes 0-255,
// plain and with the thousands format.
Body XfRecord(int xf) {
    uint16_t type = 0xFFF5, format = 0;
    uint8_t used = 0x00;
    int border = -1;
    if (xf >= 1 && xf <= 14) {
        used = 0xF4;
    } else if (xf == 15) {
        type = 0x0001;
    } else if (xf >= 16 && xf <= 20) {
        static constexpr uint16_t kFormats[] = {9, 38, 40, 6, 8};
        format = kFormats[xf - 16];
        used = 0xF8;
    } else if (xf >= kFirstFramedXf) {
        type = 0x0001;
        used = 0x20;
        border = (xf - kFirstFramedXf) % kThousandsXfStep;
        format = xf >= kFirstFramedXf + kThousandsXfStep ? 3 : 0;
    }
    uint32_t lines = 0, colours = 0;
    if (border >= 0) {
        uint32_t right = border & 3, left = (border >> 2) & 3, bottom = (border >> 4) & 3, top = (border >> 6) & 3;
        auto colour = [](uint32_t style) { return style != 0 ? 64u : 0u; };
        lines = left | right << 4 | top << 8 | bottom << 12 | colour(left) << 16 | colour(right) << 23;
        colours = colour(top) | colour(bottom) << 7;
    }
    Body b;
    b.U16(0).U16(format).U16(type).U8(0x20).U8(0).U8(0).U8(used).U32(lines).U32(colours).U16(0x20C0);
    return b;
}

// The number as a double truncated toward zero into 32 bits, INT_MIN out of range.
int32_t Truncate(double d) {
    if (!(d >= -2147483648.0 && d < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

// Exactly representable by its high 32 bits (the low 34 bits of the double are zero).
bool HighWordExact(double d) {
    return (std::bit_cast<uint64_t>(d) & 0x3FFFFFFFFull) == 0;
}
uint32_t HighWord(double d) {
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(d) >> 32);
}

constexpr int32_t kRkIntLimit = 1 << 29;

} // namespace

std::optional<std::u16string> ConvertToUnicode(const char* text, int length) {
    if (text == nullptr || length < 1)
        return std::nullopt;
    std::string_view bytes(text, static_cast<size_t>(length));
    bytes = bytes.substr(0, bytes.find('\0'));
    std::optional<std::string> le = ConvertText(bytes, IconvNameOfCodePage(GetACP()).c_str(), "UTF-16LE");
    if (!le)
        return std::nullopt;
    std::u16string units(le->size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>((*le)[2 * i]) |
                                         static_cast<unsigned char>((*le)[2 * i + 1]) << 8);
    return units;
}

BiffString ToBiffString(std::u16string units, int max_units) {
    if (units.size() > static_cast<size_t>(max_units)) {
        size_t cut = static_cast<size_t>(max_units);
        if (cut > 0 && units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF)
            --cut; // keep the pair whole
        units.resize(cut);
    }
    BiffString out;
    out.count = static_cast<uint16_t>(units.size());
    bool wide = false;
    for (char16_t u : units)
        wide = wide || u >= 0x100;
    out.flag = wide ? 1 : 0;
    for (char16_t u : units) {
        out.bytes.push_back(static_cast<char>(u & 0xFF));
        if (wide)
            out.bytes.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

int XfIndex(unsigned char frame, unsigned options, int kind) {
    if (frame == 0)
        return 0;
    int top = frame & 3, bottom = (frame >> 2) & 3, left = (frame >> 4) & 3, right = (frame >> 6) & 3;
    int xf = kFirstFramedXf + right + 4 * left + 16 * bottom + 64 * top;
    if ((options & kOptionThousands) != 0 && kind != 5)
        xf += kThousandsXfStep;
    return xf;
}

std::optional<uint32_t> RkValue(double d, int32_t i) {
    if (HighWordExact(d))
        return HighWord(d);
    if (d == static_cast<double>(i) && i >= -kRkIntLimit && i < kRkIntLimit)
        return static_cast<uint32_t>(i) * 4 + 2;
    // The ×100 forms: the hundredfold value rounded to 13 decimals must serve.
    double h = d * 100.0;
    char buffer[kFixedPointBuffer];
    auto printed = std::to_chars(buffer, buffer + sizeof buffer, h, std::chars_format::fixed, 13);
    double e = 0.0;
    if (printed.ec != std::errc())
        return std::nullopt;
    std::from_chars(buffer, printed.ptr, e); // "inf" and "nan" come back as themselves
    if (std::isinf(h) || std::isnan(h))
        e = h;
    int32_t k = Truncate(e);
    if (std::fabs(h - e) < 1e-13 && HighWordExact(e))
        return HighWord(e) + 1;
    if (e == static_cast<double>(k) && k >= -kRkIntLimit && k < kRkIntLimit)
        return static_cast<uint32_t>(k) * 4 + 3;
    return std::nullopt;
}

} // namespace biff8

using namespace biff8;
using namespace qv::platform;

CK_Biff::CK_Biff() = default;

CK_Biff::~CK_Biff() {
    m_pStream = nullptr;
    m_pBookStream = nullptr;
    m_pStorage = nullptr;
}

void CK_Biff::ReleaseStream() {
    if (m_pStream != nullptr)
        m_pStream->Release();
    m_pStream = nullptr;
}

void CK_Biff::ReleaseAll() {
    ReleaseStream();
    if (m_pBookStream != nullptr)
        m_pBookStream->Release();
    m_pBookStream = nullptr;
    if (m_pStorage != nullptr)
        m_pStorage->Release();
    m_pStorage = nullptr;
}

// The results of Write and Seek are checked, so a full disk fails the operation with 5 instead of
// passing for success.
bool CK_Biff::PutRecord(int* ret, uint16_t number, const std::string& body) {
    if (m_pStream == nullptr) {
        *ret = 5;
        return false;
    }
    Body record;
    record.U16(number).U16(static_cast<uint32_t>(body.size())).Bytes(body);
    uint32_t written = 0;
    HRESULT hr = m_pStream->Write(record.bytes.data(), static_cast<uint32_t>(record.bytes.size()), &written);
    m_streamPos += written;
    if (FAILED(hr) || written != record.bytes.size()) {
        m_broken = true;
        *ret = 5;
        return false;
    }
    return true;
}

bool CK_Biff::PutLabel(int* ret, long row, int column, uint16_t xf, const BiffString& text) {
    Body b;
    b.U16(static_cast<uint32_t>(row)).U16(static_cast<uint32_t>(column)).U16(xf).U16(text.count).U8(text.flag);
    b.Bytes(text.bytes);
    return PutRecord(ret, kLabel, b.bytes);
}

bool CK_Biff::PatchSheetPosition(int* ret, int sheetIndex) {
    Body position;
    position.U32(m_streamPos);
    uint32_t written = 0;
    if (FAILED(m_pStream->Seek(m_sheetPosOffsets.GetAt(sheetIndex), STREAM_SEEK_SET, nullptr)) ||
        FAILED(m_pStream->Write(position.bytes.data(), 4, &written)) || written != 4 ||
        FAILED(m_pStream->Seek(0, STREAM_SEEK_END, nullptr))) {
        m_broken = true;
        *ret = 5;
        return false;
    }
    m_sheetStarted[sheetIndex] = true;
    return true;
}

bool CK_Biff::WriteGlobals(int* ret, int sheetCount, TextList* sheetNames) {
    Body access;
    access.U16(0).U8(0).Bytes(std::string(kWriteAccessBlanks, ' '));
    Body window1;
    window1.U16(0x01E0).U16(0x006C).U16(0x2874).U16(0x132C).U16(0x0038).U16(0).U16(0).U16(1).U16(0x0258);
    const std::pair<uint16_t, Body> head[] = {
        {kBof, Bof(kBofGlobals)},  {kInterfaceHdr, Word(kCodePageUtf16)},
        {kMms, Word(0)},           {kInterfaceEnd, Body()},
        {kWriteAccess, access},    {kCodePage, Word(kCodePageUtf16)},
        {kDsf, Word(0)},           {kTabId, Word(1)},
        {kFnGroupCount, Word(14)}, {kWindowProtect, Word(0)},
        {kProtect, Word(0)},       {kPassword, Word(0)},
        {kProt4Rev, Word(0)},      {kProt4RevPass, Word(0)},
        {kWindow1, window1},       {kBackup, Word(0)},
        {kHideObj, Word(0)},       {kDateMode, Word(0)},
        {kPrecision, Word(1)},     {kRefreshAll, Word(0)},
        {kBookBool, Word(0)},
    };
    for (const auto& [number, body] : head)
        if (!PutRecord(ret, number, body.bytes))
            return false;
    for (int xf = 0; xf < kXfCount; ++xf)
        if (!PutRecord(ret, kXf, XfRecord(xf).bytes))
            return false;
    static constexpr std::pair<uint16_t, uint8_t> kStyles[] = {{16, 5}, {17, 6}, {18, 3}, {19, 7}, {20, 4}, {0, 0}};
    for (const auto& [xf, style] : kStyles)
        if (!PutRecord(ret, kStyle, Body().U16(0x8000u | xf).U8(style).U8(0xFF).bytes))
            return false;
    if (!PutRecord(ret, kUseSelfs, Word(0).bytes))
        return false;

    m_sheetPosOffsets.SetSize(sheetCount);
    m_sheetStarted.assign(static_cast<size_t>(sheetCount), false);
    for (int i = 0; i < sheetCount; ++i) {
        const LUMCString& name = sheetNames->GetAt(i);
        std::optional<std::u16string> units = ConvertToUnicode(name, name.GetLength());
        if (!units || units->empty()) {
            *ret = 12;
            return false;
        }
        // The count field is one byte: a longer name is cut at 255 units.
        BiffString text = ToBiffString(std::move(*units), kMaxTextUnits);
        m_sheetPosOffsets.SetAt(i, m_streamPos + 4);
        Body b;
        b.U32(0).U16(0).U8(text.count).U8(text.flag).Bytes(text.bytes);
        if (!PutRecord(ret, kBoundSheet, b.bytes))
            return false;
    }
    return PutRecord(ret, kCountry, Body().U16(kCountryJapan).U16(kCountryJapan).bytes) &&
           PutRecord(ret, kEof, std::string());
}

int CK_Biff::OpenBook(int* ret, const char* path, int sheetCount, TextList* sheetNames) {
    *ret = 0;
    if (m_pStorage != nullptr) { // one book per writer
        *ret = 1;
        return 0;
    }
    std::optional<std::u16string> name;
    uint32_t mode = kStorageMode;
    if (path != nullptr) {
        std::string drive(path);
        size_t colon = drive.find(':');
        if (colon != std::string::npos)
            drive.resize(colon + 1);
        if (GetDriveTypeA(drive.c_str()) != DRIVE_FIXED)
            mode |= STGM_TRANSACTED;
        name = ConvertToUnicode(path, static_cast<int>(std::strlen(path)));
        if (!name) {
            *ret = 112;
            return 0;
        }
    }
    // Every sheet needs its name: too few names (or none) fail before anything is created.
    if (sheetCount < 1 || sheetNames == nullptr || sheetNames->GetSize() < sheetCount) {
        *ret = 12;
        return 0;
    }
    if (FAILED(StgCreateDocfile(name ? name->c_str() : nullptr, mode, 0, &m_pStorage))) {
        m_pStorage = nullptr;
        *ret = 1;
        return 0;
    }
    if (FAILED(m_pStorage->CreateStream(u"Workbook", kStreamMode, 0, 0, &m_pStream))) {
        m_pStream = nullptr;
        ReleaseAll();
        *ret = 1;
        return 0;
    }
    m_pBookStream = m_pStream;
    m_pBookStream->AddRef();
    m_streamPos = 0;
    m_inSheet = false;
    m_broken = false;
    if (!WriteGlobals(ret, sheetCount, sheetNames)) {
        ReleaseAll();
        return 0;
    }
    return 1;
}

int CK_Biff::OpenSheet(int* ret, long rowCount, int columnCount, WidthList* widths, int sheetNumber, TextList* titles) {
    *ret = 0;
    if (columnCount <= 0 || rowCount <= 0)
        *ret = 1;
    else if (columnCount > kMaxColumns)
        *ret = 110;
    else if (rowCount > kMaxRows)
        *ret = 111;
    else if (widths != nullptr && widths->GetSize() != 0 && widths->GetSize() != columnCount)
        *ret = 1;
    else if (sheetNumber < 1 || sheetNumber > m_sheetPosOffsets.GetSize() || m_pStream == nullptr)
        *ret = 1;
    if (*ret == 0 && PatchSheetPosition(ret, sheetNumber - 1)) {
        m_inSheet = true;
        uint32_t rows = static_cast<uint32_t>(rowCount), columns = static_cast<uint32_t>(columnCount);
        Body index, guts, height, dims, window2, selection;
        index.U32(0).U32(0).U32(rows).U32(0).U32(0);
        guts.U32(0).U32(0);
        height.U16(0).U16(kRowHeightTwips);
        dims.U32(0).U32(rows).U16(0).U16(columns).U16(0);
        window2.U16(sheetNumber == 1 ? kWindow2Selected : kWindow2Other).U16(0).U16(0).U32(64).U16(0).U16(0).U32(0);
        selection.U8(3).U16(0).U16(0).U16(0).U16(1).U16(0).U16(0).U8(0).U8(0);
        const std::pair<uint16_t, Body> head[] = {
            {kBof, Bof(kBofWorksheet)},  {kIndex, index},         {kCalcMode, Word(1)},
            {kCalcCount, Word(100)},     {kRefMode, Word(1)},     {kIteration, Word(0)},
            {kDelta, Body().F64(0.001)}, {kSaveRecalc, Word(1)},  {kPrintHeaders, Word(0)},
            {kPrintGridlines, Word(0)},  {kGridSet, Word(1)},     {kGuts, guts},
            {kDefaultRowHeight, height}, {kWsBool, Word(0x04C1)}, {kHeader, Body()},
            {kFooter, Body()},           {kHCenter, Word(0)},     {kVCenter, Word(0)},
            {kDefColWidth, Word(8)},
        };
        bool ok = true;
        for (const auto& [number, body] : head)
            if (ok)
                ok = PutRecord(ret, number, body.bytes);
        int width_count = widths != nullptr ? widths->GetSize() : 0;
        for (int i = 0; ok && i < width_count; ++i) {
            unsigned w = widths->GetAt(i);
            Body b;
            b.U16(i).U16(i).U16((w < 256 ? w : 255) * 256 + 0xE0).U16(kColumnWidthXf).U16(0).U16(0);
            ok = PutRecord(ret, kColInfo, b.bytes);
        }
        ok = ok && PutRecord(ret, kDimensions, dims.bytes) && PutRecord(ret, kWindow2, window2.bytes) &&
             PutRecord(ret, kSelection, selection.bytes) && (titles == nullptr || OutputTitle(ret, 0, 0, *titles));
        if (ok)
            return 1;
    }
    ReleaseStream();
    return 0;
}

int CK_Biff::WriteSheet(int* ret, long row, int column, const void* data, unsigned length, int kind, unsigned char flag,
                        unsigned options) {
    *ret = 0;
    if (column < 0 || column >= kMaxColumns) {
        *ret = 110;
        return 0;
    }
    if (row < 0 || row >= kMaxRows) {
        *ret = 111;
        return 0;
    }
    uint16_t xf = static_cast<uint16_t>(XfIndex(flag, options, kind & 15));
    Body cell;
    cell.U16(static_cast<uint32_t>(row)).U16(static_cast<uint32_t>(column)).U16(xf);
    int text_length = static_cast<int16_t>(length & 0xFFFF);
    if (data == nullptr || ((kind & 15) == 5 && text_length <= 0))
        return PutRecord(ret, kBlank, cell.bytes);
    switch (kind & 15) {
    case 5: {
        std::optional<std::u16string> units = ConvertToUnicode(static_cast<const char*>(data), text_length);
        if (!units) {
            *ret = 12;
            return 0;
        }
        if ((options & kOptionRaw) != 0)
            while (!units->empty() && (units->back() == u' ' || units->back() == u'\u3000'))
                units->pop_back();
        return PutLabel(ret, row, column, xf, ToBiffString(std::move(*units), kMaxTextUnits));
    }
    case 1:
    case 2:
    case 3:
    case 4: {
        double d = 0;
        int32_t i = 0;
        if ((kind & 15) == 1) {
            int16_t v = 0;
            std::memcpy(&v, data, sizeof v);
            i = v;
            d = v;
        } else if ((kind & 15) == 4) {
            std::memcpy(&d, data, sizeof d);
            i = Truncate(d);
        } else {
            std::memcpy(&i, data, sizeof i);
            d = i;
        }
        if (std::optional<uint32_t> rk = RkValue(d, i))
            return PutRecord(ret, kRk, cell.U32(*rk).bytes);
        return PutRecord(ret, kNumber, cell.F64(d).bytes);
    }
    default:
        *ret = 1;
        return 0;
    }
}

int CK_Biff::OutputTitle(int* ret, long row, int column, TextList& lines) {
    *ret = 0;
    if (column < 0 || column >= kMaxColumns) {
        *ret = 110;
        return 0;
    }
    for (int j = 0; j < lines.GetSize(); ++j) {
        long at = row + j;
        if (at < 0 || at >= kMaxRows) {
            *ret = 111;
            return 0;
        }
        const LUMCString& line = lines.GetAt(j);
        if (line.GetLength() == 0)
            continue; // the row stays empty
        std::optional<std::u16string> units = ConvertToUnicode(line, line.GetLength());
        if (!units) {
            *ret = 12;
            return 0;
        }
        if (!PutLabel(ret, at, column, 0, ToBiffString(std::move(*units), kMaxTextUnits)))
            return 0;
    }
    return 1;
}

int CK_Biff::OutputComment(int* ret, long row, int column, TextList* lines) {
    *ret = 0;
    return lines == nullptr ? 1 : OutputTitle(ret, row, column, *lines);
}

int CK_Biff::CloseSheet(int* ret, long row, int /*column*/, TextList* footing) {
    if (!OutputComment(ret, row, 0, footing))
        return 0;
    if (!PutRecord(ret, kEof, std::string()))
        return 0;
    m_inSheet = false;
    return 1;
}

bool CK_Biff::WriteEmptySheet(int* ret, int sheetIndex) {
    if (!PatchSheetPosition(ret, sheetIndex))
        return false;
    Body dims, window2;
    dims.U32(0).U32(0).U16(0).U16(0).U16(0);
    window2.U16(sheetIndex == 0 ? kWindow2Selected : kWindow2Other).U16(0).U16(0).U32(64).U16(0).U16(0).U32(0);
    return PutRecord(ret, kBof, Bof(kBofWorksheet).bytes) && PutRecord(ret, kDimensions, dims.bytes) &&
           PutRecord(ret, kWindow2, window2.bytes) && PutRecord(ret, kEof, std::string());
}

int CK_Biff::CloseBook(int* ret) {
    *ret = 0;
    if (m_pStorage == nullptr)
        return 1; // nothing was opened
    // A stream that lost a write may hold a record cut short: it is not committed, so no broken
    // book is left behind. A sheet left open is ended, and a sheet never started gets an empty
    // worksheet: a BOUNDSHEET position of 0 would point readers at the globals. This holds after a
    // refused sheet too, which released the writer's stream.
    bool ok = !m_broken;
    if (!ok)
        *ret = 5;
    if (ok && m_pStream == nullptr && m_pBookStream != nullptr) {
        m_pStream = m_pBookStream;
        m_pStream->AddRef();
    }
    if (ok && m_pStream != nullptr) {
        if (m_inSheet)
            ok = PutRecord(ret, kEof, std::string());
        m_inSheet = false;
        for (size_t i = 0; ok && i < m_sheetStarted.size(); ++i)
            if (!m_sheetStarted[i])
                ok = WriteEmptySheet(ret, static_cast<int>(i));
    }
    HRESULT hr = ok ? m_pStorage->Commit(STGC_DEFAULT) : S_OK;
    ReleaseAll();
    if (!ok)
        return 0;
    if (hr != S_OK && hr != E_PENDING) {
        *ret = 5;
        return 0;
    }
    return 1;
}

CK_OutputBase* NewBiffWriter(void* cvt) {
    auto* writer = new CK_Biff;
    writer->SetConverter(cvt);
    return writer;
}
