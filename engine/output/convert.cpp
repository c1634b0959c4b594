// CQDEConvert: the older converter over the table writer (lumh.h).
//
// The page's output type word chooses the table writer's kind and separator; the records go through
// one at a time; after the close the finished text may be post-processed: ruled with one of three
// glyph sets, transposed, its fixed-width columns compressed, its tabs changed to another separator.
// Without a path the writer collects into global memory and the block goes to the caller.
//
// Post-processing works on the table writer's text: lines ended by CR LF, fields separated by tabs,
// double-byte characters (Shift_JIS) stepped over whole, so that no tab or CR is seen in their bytes.
#include "output/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "clients/lumvw_dbap.h"
#include "file_beside.h"
#include "global_memory.h"
#include "lumh.h"
#include "session/apiresource.h"
#include "session/apitrace.h"

namespace {

constexpr size_t kMaxPath = 260;
constexpr size_t kMaxFileName = 256;
constexpr size_t kMaxFolder = 65535;
constexpr int kMaxSheetColumns = 256;
constexpr int kMaxSheetLines = 8192;
constexpr int kMaxBiffSheetLines = 0xFFFF; // the table writer's BIFF worksheet: rows 0..65534
constexpr unsigned kTraceFunction = 15050;
constexpr unsigned kTraceFunctionMemory = 20000;
constexpr const char* kMemoryName = "UNTITLE";

// Return codes.
enum : int {
    kOk = 1,
    kWriterFailed = 2,
    kNoMemory = 3,
    kTooManyColumns = 4,
    kTooManyRows = 5,
    kPathTooLong = 6,
    kOpenFailed = 7,
    kWriteFailed = 8,
    kReadBackFailed = 9,
    kCloseFailed = 10,
    kRefusedType = 11,
    kPostFailed = 9999
};

// Bits of the type word.
constexpr unsigned kLowBits = 0x000F, kGlyphBits = 0x0030, kSeparatorBits = 0x0300, kTranspose = 0x1000,
                   kTrim = 0x2000;
constexpr unsigned kRuled = 8, kFixed = 6, kTabText = 2;

// The types whose output is text of tab-separated fields, the only text post-processing can read:
// SYLK and the binary worksheets stay as the table writer wrote them.
bool IsTextType(unsigned low) {
    return low == 1 || low == kTabText || low == kFixed || low == kRuled || low == 11 || low == 12;
}

// The glyphs, in slot order.
enum Glyph { Kei03, Kei06, Kei09, Kei36, Kei39, Kei69, Kei036, Kei039, Kei069, Kei369, Kei0369, kGlyphCount };
using Glyphs = std::array<std::string, kGlyphCount>;

bool IsLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The byte length of the character at `at`.
size_t CharLength(std::string_view text, size_t at) {
    return IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// ---- The type word ------------------------------------------------------------------------------

struct OutputType {
    int kind = 0; // 0: refused
    int separator = 0;
    bool forcedTab = false; // the writer writes tabs whatever bits 0x300 say
};

OutputType GetOutputType(unsigned type) {
    struct Row {
        int plain, trimmed, separator;
    };
    static const Row kRows[16] = {
        {18, 19, 0}, {1, 8, 1}, {2, 9, 3}, {3, 10, 0}, {4, 11, 0}, {5, 12, 0}, {6, 6, 2}, {0, 0, 0},
        {6, 6, 3},   {7, 13, 0}, {0, 0, 0}, {15, 14, 1}, {17, 16, 1}, {0, 0, 0}, {0, 0, 0}, {7, 13, 0},
    };
    const unsigned low = type & kLowBits;
    const Row& row = kRows[low];
    OutputType out;
    out.kind = (type & kTrim) != 0 ? row.trimmed : row.plain;
    out.separator = row.separator;
    if (low == kFixed && (type & kTrim) != 0) {
        out.separator = 3;
    }
    switch (type & kSeparatorBits) {
    case 0x100:
        out.separator = 1;
        break;
    case 0x200:
        out.separator = 2;
        break;
    case 0x300:
        out.separator = 3;
        break;
    default:
        break;
    }
    if (low == kRuled || (type & kTranspose) != 0 || (low == kFixed && (type & kTrim) != 0)) {
        out.forcedTab = out.separator != 3;
        out.separator = 3;
    }
    return out;
}

// ---- Glyph sets ---------------------------------------------------------------------------------

void SetAlphaKei(Glyphs& g) {
    for (Glyph k : {Kei03, Kei36, Kei036, Kei039, Kei369, Kei0369}) {
        g[k] = "+-";
    }
    g[Kei06] = "| ";
    for (Glyph k : {Kei09, Kei69, Kei069}) {
        g[k] = "+ ";
    }
    g[Kei39] = "--";
}

// The first 11 characters of a catalogue text, one per slot.
void SetFromCatalogue(Glyphs& g, void* context, const char* messageId) {
    const LUMCString text = CQDEDApiResource::LUMAPI_LoadString(context, messageId, "", "");
    const std::string_view s(static_cast<const char*>(text), static_cast<size_t>(text.GetLength()));
    size_t at = 0;
    for (std::string& glyph : g) {
        glyph.clear();
        if (at < s.size()) {
            const size_t n = CharLength(s, at);
            glyph.assign(s.substr(at, n));
            at += n;
        }
    }
}

void SetKeisen(Glyphs& g, void* context, unsigned type) {
    switch (type & kGlyphBits) {
    case 0x20:
        SetAlphaKei(g);
        break;
    case 0x30:
        SetFromCatalogue(g, context, "LUM45036I"); // the full-width set
        break;
    default:
        SetFromCatalogue(g, context, "LUM45035I"); // the JIS set
        break;
    }
}

// ---- Text of lines and fields -------------------------------------------------------------------

using Fields = std::vector<std::string>;

// The lines of `text` (each ended by CR LF; a last line without its end counts too), split at tabs.
std::vector<Fields> SplitLines(std::string_view text) {
    std::vector<Fields> lines;
    Fields fields;
    std::string field;
    bool open = false;
    for (size_t at = 0; at < text.size();) {
        const size_t n = CharLength(text, at);
        const char c = text[at];
        if (n == 1 && c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
            fields.push_back(std::move(field));
            lines.push_back(std::move(fields));
            fields.clear();
            field.clear();
            open = false;
            at += 2;
            continue;
        }
        if (n == 1 && c == '\t') {
            fields.push_back(std::move(field));
            field.clear();
        } else {
            field.append(text.substr(at, n));
        }
        open = true;
        at += n;
    }
    if (open) {
        fields.push_back(std::move(field));
        lines.push_back(std::move(fields));
    }
    return lines;
}

size_t ColumnCount(const std::vector<Fields>& lines) {
    size_t n = 0;
    for (const Fields& f : lines) {
        n = std::max(n, f.size());
    }
    return n;
}

std::string JoinLine(const Fields& fields) {
    std::string line;
    for (size_t k = 0; k < fields.size(); ++k) {
        if (k > 0) {
            line += '\t';
        }
        line += fields[k];
    }
    return line + "\r\n";
}

std::string Padded(std::string_view field, size_t width) {
    std::string s(field);
    if (s.size() < width) {
        s.append(width - s.size(), ' ');
    }
    return s;
}

// The bytes of trailing blanks of a field (a full-width blank counts as its two bytes).
size_t SdfSpaceCount(std::string_view field) {
    size_t end = 0;
    for (size_t at = 0; at < field.size();) {
        const size_t n = CharLength(field, at);
        const bool blank = (n == 1 && field[at] == ' ') ||
                           (n == 2 && static_cast<unsigned char>(field[at]) == 0x81 &&
                            static_cast<unsigned char>(field[at + 1]) == 0x40);
        at += n;
        if (!blank) {
            end = at;
        }
    }
    return field.size() - end;
}

// Every column loses the trailing blanks that all its fields have.
std::string SdfPress(std::string_view text) {
    std::vector<Fields> lines = SplitLines(text);
    const size_t columns = ColumnCount(lines);
    for (size_t c = 0; c < columns; ++c) {
        size_t cut = SIZE_MAX;
        for (const Fields& f : lines) {
            if (c < f.size()) {
                cut = std::min(cut, SdfSpaceCount(f[c]));
            }
        }
        for (Fields& f : lines) {
            if (c >= f.size() || cut == 0 || cut == SIZE_MAX) {
                continue;
            }
            std::string& field = f[c];
            field.resize(field.size() - cut);
            // A full-width blank cut in half leaves its lead byte: that becomes a blank.
            size_t at = 0;
            while (at < field.size() && at + CharLength(field, at) < field.size()) {
                at += CharLength(field, at);
            }
            if (at < field.size() && at + 1 == field.size() && IsLeadByte(static_cast<unsigned char>(field[at]))) {
                field[at] = ' ';
            }
        }
    }
    std::string out;
    for (const Fields& f : lines) {
        out += JoinLine(f);
    }
    return out;
}

// Every column becomes a line; the fields are padded to the widest one.
std::string SdfToTrans(std::string_view text) {
    const std::vector<Fields> lines = SplitLines(text);
    const size_t columns = ColumnCount(lines);
    size_t width = 0;
    for (const Fields& f : lines) {
        for (const std::string& field : f) {
            width = std::max(width, field.size());
        }
    }
    std::string out;
    for (size_t c = 0; c < columns; ++c) {
        Fields line;
        for (const Fields& f : lines) {
            line.push_back(Padded(c < f.size() ? std::string_view(f[c]) : std::string_view{}, width));
        }
        out += JoinLine(line);
    }
    return out;
}

// Field k of every line becomes line k; trailing empty fields are dropped.
std::string Transpos(std::string_view text, size_t columns) {
    const std::vector<Fields> lines = SplitLines(text);
    columns = std::max(columns, ColumnCount(lines));
    std::string out;
    for (size_t c = 0; c < columns; ++c) {
        Fields line;
        for (const Fields& f : lines) {
            line.push_back(c < f.size() ? f[c] : std::string());
        }
        while (!line.empty() && line.back().empty()) {
            line.pop_back();
        }
        out += JoinLine(line);
    }
    return out;
}

// A rule line: the start glyph, per column Kei39 once per two bytes of width, the crossing glyph
// between columns and the end glyph after the last.
std::string RuleLine(const Glyphs& g, const std::vector<size_t>& widths, Glyph start, Glyph cross, Glyph end) {
    std::string line = g[start];
    for (size_t c = 0; c < widths.size(); ++c) {
        for (size_t i = 0; i < (widths[c] + 1) / 2; ++i) {
            line += g[Kei39];
        }
        line += c + 1 < widths.size() ? g[cross] : g[end];
    }
    return line + "\r\n";
}

std::string SdfToKei(std::string_view text, const Glyphs& g) {
    const std::vector<Fields> lines = SplitLines(text);
    if (lines.empty()) {
        return {};
    }
    std::vector<size_t> widths(ColumnCount(lines), 0);
    for (const Fields& f : lines) {
        for (size_t c = 0; c < f.size(); ++c) {
            widths[c] = std::max(widths[c], f[c].size());
        }
    }
    std::string out = RuleLine(g, widths, Kei36, Kei369, Kei69); // NakaKei, top form
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += RuleLine(g, widths, Kei036, Kei0369, Kei069); // NakaKei, middle form
        }
        out += g[Kei06];
        for (size_t c = 0; c < widths.size(); ++c) {
            if (widths[c] % 2 != 0) {
                out += ' '; // glyphs are two columns wide
            }
            out += Padded(c < lines[i].size() ? std::string_view(lines[i][c]) : std::string_view{}, widths[c]);
            out += g[Kei06];
        }
        out += "\r\n";
    }
    return out + RuleLine(g, widths, Kei03, Kei039, Kei09); // SitaKei
}

void SepChange(std::string& text, char separator) {
    for (size_t at = 0; at < text.size();) {
        const size_t n = CharLength(text, at);
        if (n == 1 && text[at] == '\t') {
            text[at] = separator;
        }
        at += n;
    }
}

// ---- Files and blocks ---------------------------------------------------------------------------

bool ReadWholeFile(const std::string& path, std::string* out, int* rc) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *rc = kOpenFailed;
        return false;
    }
    struct stat st {};
    if (::fstat(fileno(f), &st) != 0) {
        std::fclose(f);
        *rc = kWriterFailed;
        return false;
    }
    try {
        out->assign(static_cast<size_t>(st.st_size), '\0');
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        *rc = kNoMemory;
        return false;
    }
    const size_t got = std::fread(out->data(), 1, out->size(), f);
    std::fclose(f);
    if (got != out->size()) {
        *rc = kReadBackFailed;
        return false;
    }
    return true;
}

// The post-processed text replaces the table writer's file: written into a new temporary beside it
// and renamed over it, never through whatever the name holds.
bool WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::string temp;
    const int fd = qv::platform::CreateBeside(path, &temp, [](const std::string& name) {
        return ::open(name.c_str(), qv::platform::NewFileFlags(), qv::platform::kNewFileMode);
    });
    if (fd < 0) {
        return false;
    }
    bool written = true;
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        done += written ? static_cast<size_t>(n) : 0;
    }
    if (::close(fd) != 0 || !written) {
        ::unlink(temp.c_str());
        return false;
    }
    return qv::platform::ReplaceWithTemp(temp, path) == 0;
}

// The bytes of a global block (its size without the closing NUL).
std::string BlockText(HGLOBAL block) {
    const size_t size = GlobalSize(block);
    const char* p = static_cast<const char*>(GlobalLock(block));
    if (p == nullptr) {
        return {};
    }
    std::string text(p, size > 0 ? strnlen(p, size) : 0);
    GlobalUnlock(block);
    return text;
}

// A new block holding `text` and a NUL; null when memory is short.
HGLOBAL TextBlock(std::string_view text) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
    if (block == nullptr) {
        return nullptr;
    }
    char* p = static_cast<char*>(GlobalLock(block));
    if (p == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, text.data(), text.size());
    p[text.size()] = '\0';
    GlobalUnlock(block);
    return block;
}

std::string NameRecord(std::string_view text) {
    std::string r(2, '\0');
    r[0] = static_cast<char>(text.size() & 0xFF);
    r[1] = static_cast<char>((text.size() >> 8) & 0xFF);
    r.append(text);
    return r;
}

} // namespace

struct CQDEConvert::Impl {
    Glyphs glyphs;
    void* context = nullptr;
    std::string path; // empty for memory output
    yssrv_values* columns = nullptr;
    unsigned type = 0;
    int32_t rowCount = 0;
    char* selection = nullptr;
    char* masks = nullptr;
    std::vector<unsigned char> work; // the work items the converter allocated
    bool memory = false;

    size_t SelectedColumns() const {
        const int n = columns != nullptr ? yssrv_GetColumnCount(columns) : 0;
        size_t selected = 0;
        for (int k = 0; k < n; ++k) {
            selected += selection == nullptr || selection[k] != 0 ? 1 : 0;
        }
        return selected;
    }

    // Close step 4 and 5 over the text; false when a step failed.
    bool PostProcess(std::string& text) const {
        try {
            const unsigned low = type & kLowBits;
            const bool transpose = (type & kTranspose) != 0, trim = (type & kTrim) != 0;
            if (low == kRuled && transpose) {
                text = SdfToTrans(text);
                if (trim) {
                    text = SdfPress(text);
                }
                text = SdfToKei(text, glyphs);
            } else if (transpose) {
                if (low == kTabText) {
                    text = Transpos(text, SelectedColumns());
                } else if (low == kFixed) {
                    text = SdfToTrans(text);
                    if (trim) {
                        text = SdfPress(text);
                    }
                }
            } else if (low == kRuled) {
                if (trim) {
                    text = SdfPress(text);
                }
                text = SdfToKei(text, glyphs);
            } else if (low == kFixed && trim) {
                text = SdfPress(text);
            }
            // The writer wrote tabs where the type asked for commas or blanks: change them now.
            const OutputType out = GetOutputType(type);
            if (low != kRuled && out.forcedTab && IsTextType(low)) {
                if ((type & kSeparatorBits) == 0x200) {
                    SepChange(text, ' ');
                } else if ((type & kSeparatorBits) == 0x100) {
                    SepChange(text, ',');
                }
            }
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
};

CQDEConvert::CQDEConvert() : m_impl(std::make_unique<Impl>()) {}

CQDEConvert::~CQDEConvert() = default;

int CQDEConvert::Open(void* handle, int* rc, const char* path, long rowCount, char* titleText, yssrv_values* columns,
                      short type, char* columnSelection, char* columnMasks, void* work, void** table) {
    if (rc == nullptr) {
        return 0;
    }
    // Step 1.
    *rc = kOk;
    Impl& m = *m_impl;
    m.context = handle;
    m.type = static_cast<uint16_t>(type);
    m.rowCount = static_cast<int32_t>(std::clamp<long>(rowCount, -1, 0x7FFFFFFF));
    m.selection = columnSelection;
    m.masks = columnMasks;
    m.columns = columns;
    m.path.clear();
    m.memory = false;
    m.work.clear();
    const unsigned low = m.type & kLowBits;
    const bool sheet = low == 4 || low == 5;
    const int columnCount = columns != nullptr ? yssrv_GetColumnCount(columns) : 0;
    // Steps 2 and 3: the worksheets' limits.
    if (sheet && columnCount > kMaxSheetColumns) {
        *rc = kTooManyColumns;
        return 0;
    }
    if (sheet && titleText != nullptr && GetTextLineNumber(titleText, nullptr) + static_cast<int64_t>(m.rowCount) >
                                             kMaxSheetLines) {
        *rc = kTooManyRows;
        return 0;
    }
    // The BIFF worksheet would drop the rows beyond its last one: a result that does not fit is
    // refused whole, heading lines or not.
    const bool biffSheet = low == 9 || low == 15;
    if (biffSheet && (titleText != nullptr ? GetTextLineNumber(titleText, nullptr) : 0) +
                             static_cast<int64_t>(m.rowCount) >
                         kMaxBiffSheetLines) {
        *rc = kTooManyRows;
        return 0;
    }
    // Step 4: memory output without a path.
    std::string_view whole;
    if (table == nullptr) {
        *rc = kOpenFailed;
        return 0;
    }
    *table = nullptr;
    if (path == nullptr || *path == '\0') {
        whole = kMemoryName;
        m.memory = true;
    } else {
        whole = path;
        if (whole.size() > kMaxPath) {
            *rc = kPathTooLong;
            return 0;
        }
    }
    // Step 5: folder and file name, split at the last separator ("\" of paths from old settings too).
    std::string folder, name;
    const size_t cut = m.memory ? std::string_view::npos : whole.find_last_of("/\\");
    if (cut == std::string_view::npos) {
        name.assign(whole);
    } else {
        folder.assign(whole.substr(0, cut));
        std::replace(folder.begin(), folder.end(), '\\', '/');
        if (cut == 0) {
            folder = "/";
        }
        name.assign(whole.substr(cut + 1));
    }
    // Both records carry a 16-bit length: a longer part is refused rather than cut.
    if (name.size() > kMaxFileName || folder.size() > kMaxFolder) {
        *rc = kPathTooLong;
        return 0;
    }
    // Step 6: kind and separator; the glyph set.
    const OutputType out = GetOutputType(m.type);
    if (out.kind == 0) {
        *rc = kRefusedType;
        return 0;
    }
    SetKeisen(m.glyphs, handle, m.type);
    // Step 7: the work items.
    if (work == nullptr) {
        try {
            m.work.assign(static_cast<size_t>(std::max(columnCount, 1)) * LUMH_WORK_ITEM_SIZE, 0);
        } catch (const std::bad_alloc&) {
            *rc = kNoMemory;
            return 0;
        }
        work = m.work.data();
    }
    if (m.memory && PUMH1_SJ_StartMemoryMode(table) != 0) {
        *rc = kOpenFailed;
        return 0;
    }
    // Step 8.
    const std::string nameRecord = NameRecord(name), folderRecord = NameRecord(folder);
    const int32_t rows = m.rowCount, noTitles = 2, kind = out.kind, sep = out.separator;
    int32_t code = 0;
    PUMHIOPN2(handle, &code, nameRecord.data(), folderRecord.data(), &rows, &noTitles, &noTitles, nullptr, nullptr,
              titleText, columns, &kind, &sep, columnSelection, work, table);
    if (*table == nullptr) {
        *rc = kOpenFailed;
    } else if (code == 1010) {
        *rc = kOpenFailed;
    } else if (code != 0 && code != 10 && code != 20 && code != 30) {
        *rc = kWriterFailed;
    }
    if (*rc == kOk) {
        if (!m.memory) {
            m.path.assign(whole);
        }
        return 1;
    }
    // Step 9.
    if (*table != nullptr) {
        int32_t closeCode = 0;
        PUMHICLS2(handle, &closeCode, *table);
        if (m.memory) {
            GlobalFree(PUMH1_SJ_EndMemoryMode(*table));
        }
        *table = nullptr;
    }
    m.work.clear();
    return 0;
}

int CQDEConvert::Write(int* rc, char* record, void* table) {
    if (rc == nullptr) {
        return 0;
    }
    *rc = kOk;
    int32_t code = 0;
    PUMHIWRT2(m_impl->context, &code, m_impl->columns, record, m_impl->selection, m_impl->masks, table);
    if (code == 0 || code == 10 || code == 20) {
        return 1;
    }
    *rc = code == 1010 ? kWriteFailed : kWriterFailed;
    return 0;
}

int CQDEConvert::Close(int* rc, void** memory, void* table) {
    Impl& m = *m_impl;
    int result = kOk;
    HGLOBAL block = nullptr;
    const std::string path = m.path;
    m.path.clear();
    const unsigned low = m.type & kLowBits;
    const bool needed = IsTextType(low) &&
                        (low == kRuled || (m.type & kTranspose) != 0 || (low == kFixed && (m.type & kTrim) != 0));

    // Step 1.
    int32_t code = 0;
    PUMHICLS2(m.context, &code, table);
    if (code == 1000) {
        result = kCloseFailed;
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceFunction, "CQDEConvert::Close",
                     " CQDEConv::Close line=143 fault.rcode=%d,ret=%d", code, result);
    } else if (code != 0) {
        result = kWriterFailed;
        KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceFunction, "CQDEConvert::Close",
                     " CQDEConv::Close line=159 fault.rcode=%d,ret=%d", code, result);
    }
    if (m.memory) {
        block = PUMH1_SJ_EndMemoryMode(table); // step 3, and on failure the handle goes all the same
    }
    std::string text;
    bool replaced = false;
    if (result == kOk && !m.memory && needed) {
        // Step 2: the file read back.
        if (!ReadWholeFile(path, &text, &result)) {
            if (result == kNoMemory) {
                KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceFunctionMemory, "CQDEConvert::FileToMem",
                             " CQDEConv::FileToMem memory.size=%zu", text.size());
            }
        } else {
            replaced = true;
        }
    } else if (result == kOk && m.memory && block == nullptr) {
        result = kNoMemory;
    } else if (result == kOk && m.memory) {
        text = BlockText(block);
        replaced = needed;
    }
    // Step 4 and 5.
    if (result == kOk && replaced && !m.PostProcess(text)) {
        result = kPostFailed;
    }
    // Step 6.
    if (result == kOk && replaced) {
        if (!m.memory) {
            if (!WriteWholeFile(path, text)) {
                result = kPostFailed;
            }
        } else {
            HGLOBAL processed = TextBlock(text);
            if (processed == nullptr) {
                result = kPostFailed;
            } else {
                GlobalFree(block);
                block = processed;
            }
        }
    }
    // Step 7.
    if (result == kOk && m.memory) {
        if (memory != nullptr) {
            *memory = block;
        } else {
            GlobalFree(block);
        }
    } else if (result != kOk) {
        if (block != nullptr) {
            GlobalFree(block);
        }
        if (!m.memory && !path.empty() && ::unlink(path.c_str()) == 0) {
            KestApiTrace(nullptr, this, KEST_TRACE_INTERNAL_ERROR, kTraceFunction, "CQDEConvert::Close",
                         " CQDEConv::Close line=632.file remove.file_name=%s", path.c_str());
        }
        if (memory != nullptr) {
            *memory = nullptr;
        }
    }
    if (rc != nullptr) {
        *rc = result;
    }
    return result == kOk ? 1 : 0;
}

void CQDEConvert::SetNull(int column) {
    // Column 0 stays as it is: the numbering of the callers starts the blanking at 1.
    yssrv_values* columns = m_impl->columns;
    if (columns == nullptr || column < 1 || column >= yssrv_GetColumnCount(columns)) {
        return;
    }
    yssrv_PutI16(yssrv_Entry(columns, column), YSSRV_NULL_VALUE);
}
