// CZovEdizDocPageNew::ConvertToIsv, the one way a page's result leaves the engine: the book and XML
// kinds go to ConvertToBiff and ConvertToXml, every other kind through the older converter, for which
// the page prepares the heading text, the per-field flags and the records.
//
// Heading text of the older converter: lines of TAB-separated cells, each line ended by CR LF in
// place of its last TAB. Repeated labels are blanked in the headings (column heads) and written as
// null cells in the records (row heads) unless the output or the layout asks for every label.
// Newer servers hear of a running output through a user-state notice (busy before, idle after).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "callframe.h"
#include "clients/lumvw_dbap.h"
#include "command/newclass.h"
#include "dump_scope.h"
#include "file_beside.h"
#include "lum_f.h"
#include "lumcsysc.h"
#include "objects/docpage.h"
#include "output/convert.h"
#include "platform_standins.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/session.h"
#include "session/tblserver.h"

namespace {

constexpr int kDumpComponent = 5;
constexpr unsigned kTraceIsv = 14010;

// The low four bits of the type word hold one of the kinds below as a number; the bits above are
// independent flags and must survive when the kind is changed.
constexpr unsigned kKindBits = 0x0F;
constexpr unsigned kOldConverterBit = 0x1000;
constexpr unsigned kEveryLabelBit = 0x4000;
constexpr unsigned kSkipTotalsBit = 0x8000;

constexpr int kSeparated = 1;
constexpr int kSheetA = 4;
constexpr int kSheetB = 5;
constexpr int kFixed = 6;
constexpr int kHtml = 7;
constexpr int kRuled = 8;
constexpr int kBiff8 = 9;
constexpr int kXml = 10;
constexpr int kQuotedAll = 11;
constexpr int kQuotedNone = 12;
constexpr int kTitlesOnly = 13;
constexpr int kNoHeadings = 14;
constexpr int kBiff5 = 15;

constexpr int kCappedStyle = 2;
constexpr long kBiff5Lines = 16384;
constexpr long kLines = 65536;
constexpr long kPumpEvery = 10000;
constexpr int32_t kFirstNoticeServer = 40300000;
constexpr uint32_t kStateOutput = 49;
constexpr uint32_t kStateIdle = 1;

// Result codes of the older converter's Open and Write. Success is 1, so a variable still at its
// starting 0 reads as a failure.
constexpr int kRcOk = 1;
constexpr int kRcColumns = 4;
constexpr int kRcLines = 5;

const char kProfile[] = "ZovEdiz.ini";
const char kSection[] = "CSV";
constexpr size_t kDoubleQuoteMax = 9;

unsigned Kind(unsigned type) {
    return type & kKindBits;
}

// The separated-text kind after the profile's quoting switch; the comparison is exact, as the
// administrators' files have always spelled it.
unsigned ApplyDoubleQuote(unsigned type) {
    const std::string value = lumc::ReadProfileString(kProfile, kSection, "DoubleQuote", "", kDoubleQuoteMax);
    if (value == "ALLON")
        return type | 0x0B;
    if (value == "ALLOFF")
        return (type & ~1u) | 0x0C;
    return type;
}

// A head text as one cell of the heading that the converter splits at TAB and CR LF: its own tabs
// and line breaks become blanks (no trail byte of the code pages is one of them), so that a head
// adds no column or line; every double quote doubled for the kinds whose reader takes quotes as
// field delimiters.
std::string HeadCell(const std::string& text, bool doubling) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
        if (doubling && c == '"')
            out += '"';
    }
    return out;
}

// Ends a line of cells: its last TAB becomes CR, then LF follows.
void EndLine(std::string* text, size_t lineStart) {
    if (text->size() > lineStart && text->back() == '\t')
        text->back() = '\r';
    else
        *text += '\r';
    *text += '\n';
}

} // namespace

// For the book and XML kinds the result is what their writer returned. In the older path 0 stands
// for no result table or a failure, and otherwise the value of the converter's Close, or 1 for the
// empty file.
int CZovEdizDocPageNew::ConvertToIsv(short typeWord, const char* fileName, void** memory, int iCateNum, int style) {
    lumo::DumpLine("LUM_O - CZovEdizDocPageNew::ConvertToIsv Start");
    // The dump formats the name with %s, so a null name, as used for output to memory, is replaced
    // by an empty string.
    LumcErrorLog_Dump0(kDumpComponent, nullptr, 0, "type = %d, fileName = %s, iCateNum = %d \n", typeWord,
                       reinterpret_cast<intptr_t>(fileName != nullptr ? fileName : ""), iCateNum, 0, 0);
    KestApiTrace(m_pSession, this, KEST_TRACE_START_FUNCTION, kTraceIsv, "", "(type=%d)", typeWord);
    auto end = [](int result) {
        lumo::DumpLine("LUM_O - CZovEdizDocPageNew::ConvertToIsv End");
        return result;
    };
    const bool notices = m_pSession != nullptr && m_pSession->GetServerVersion() >= kFirstNoticeServer;
    // The return code is not looked at, so a notice that fails does not stop the output. Without a
    // session, or on a server before 40300000, nothing is sent.
    auto notice = [&](uint32_t state) {
        if (!notices)
            return;
        uint32_t rc = 0;
        char id[16] = {};
        char text[1024] = {};
        LumcNoteUserStat(static_cast<PUMCVT*>(m_pSession->GetCVT()), &rc, state, id, text);
    };

    // Goes through unsigned short because a type with 0x8000 set is a negative short; widened
    // directly it would carry ones into all the upper bits.
    unsigned type = static_cast<unsigned short>(typeWord);
    if (Kind(type) == kSeparated)
        type = ApplyDoubleQuote(type);
    const unsigned kind = Kind(type);
    const short passed = static_cast<short>(type);

    // The book and XML writers.
    bool bookPath = false;
    int result = 0;
    if (kind == kFixed || kind == kRuled) {
        KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kTraceIsv, "", "log1(type=%x)", type);
        // With this bit set, kinds 6 and 8 leave bookPath false and go on to the older converter
        // below. Without it they get a fixed style and category, whatever the caller passed.
        if ((type & kOldConverterBit) == 0) {
            bookPath = true;
            notice(kStateOutput);
            result = ConvertToBiff(passed, fileName, memory, 0, kCappedStyle);
        }
    } else if (kind == kHtml) {
        KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kTraceIsv, "", "log2(type=%x)", type);
        bookPath = true;
        notice(kStateOutput);
        result = ConvertToBiff(passed, fileName, memory, 0, style);
    } else if (kind == kBiff8 || kind == kBiff5) {
        bookPath = true;
        notice(kStateOutput);
        result = ConvertToBiff(passed, fileName, memory, iCateNum, style);
    } else if (kind == kXml) {
        KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kTraceIsv, "", "log3(type=%x)", type);
        bookPath = true;
        notice(kStateOutput);
        result = ConvertToXml(passed, fileName);
    }
    if (bookPath) {
        notice(kStateIdle);
        if (kind != kBiff8 && kind != kBiff5)
            KestApiTrace(m_pSession, this, KEST_TRACE_END_FUNCTION, kTraceIsv, "", "(type=%d,return=%d)", passed,
                         result);
        return end(result);
    }

    // The older converter.
    KestApiTrace(m_pSession, this, KEST_TRACE_TRACE, kTraceIsv, "", "%s", "log4");
    bool noColumnHeads = false;
    bool noHeadings = false;
    if (kind == kSeparated || kind == kQuotedAll || kind == kQuotedNone) {
        // The profile can drop headings from separated text: 1 leaves out the column head lines
        // but keeps the title line, 2 leaves out both. Text that is not a number reads as 0 and
        // keeps everything.
        const std::string target = lumc::ReadProfileString(kProfile, kSection, "OutPutTarget", "0", 255);
        const long value = std::strtol(target.c_str(), nullptr, 10);
        noColumnHeads = value == 1;
        noHeadings = value == 2;
    }
    // Kinds 13 and 14 are separated text with fewer headings, so both are turned into kind 1: 0x0D
    // without 0x0C is 1, and 0x0E without 0x0E is 0, then bit 0 is set. They come after the
    // quoting switch, so the profile's DoubleQuote does not apply to them.
    if (kind == kTitlesOnly) {
        noColumnHeads = true;
        type = (type & ~0x0Cu) | 1u;
    } else if (kind == kNoHeadings) {
        noHeadings = true;
        type = (type & ~0x0Eu) | 1u;
    }
    // The capped style brings all headings back, over both the profile and the kind. It has to
    // follow the two blocks above to do so.
    if (style == kCappedStyle)
        noColumnHeads = noHeadings = false;
    if (kind == kSheetA || kind == kSheetB)
        type &= ~kOldConverterBit;
    // Taken again after the rewriting: the quote doubling below must see kinds 13 and 14 as kind
    // 1.
    const unsigned finalKind = Kind(type);
    // Cleared before the first early return of this path, so a caller that asked for memory finds
    // null after a failure and not an old pointer.
    if (fileName == nullptr && memory != nullptr)
        *memory = nullptr;
    if (!HasResult())
        return end(0);

    notice(kStateOutput);
    // Once the busy notice is out, each return goes through here so that the idle notice follows.
    // The return for a missing result stands before the notice and uses end alone.
    auto done = [&](int rc) {
        notice(kStateIdle);
        return end(rc);
    };
    const long fields = m_ResultTable.GetColNumber();
    std::vector<char> written, masked;
    try {
        written.assign(static_cast<size_t>(fields > 0 ? fields : 1), 0);
        masked.assign(static_cast<size_t>(fields > 0 ? fields : 1), 0);
    } catch (const std::bad_alloc&) {
        return done(0);
    }

    // A negative record count means that the total is not known, so the number of records
    // downloaded so far is used.
    long n = m_ResultTable.GetRecNumber();
    if (n < 0)
        n = m_ResultTable.GetDownLoadNumber();
    const int nCol = GetNumCol(COLTYPE_COLUMN);
    const int nSide = GetNumCol(COLTYPE_ROW);
    const int nData = GetNumCol(COLTYPE_DATA);
    // First data field and, below, first row head field of a record. Fields fr to fr + nSide - 1
    // are row heads; from fd on, the data items repeat in groups of nData.
    const int fd = static_cast<int>(m_pCommand->GetNthFld(COLTYPE_DATA));
    const int fr = static_cast<int>(m_pCommand->GetNthFld(COLTYPE_ROW));
    const int nRep = GetNumRepeat();

    // A cross table whose every cell stands under a column head alone has nothing to list: the file
    // is there, empty. It is made as every output is, created beside its name and renamed over it,
    // so that a link standing at the name is replaced, never written through.
    if (fileName != nullptr && GetQueryType() == 0 && nCol > 0 && nSide == 0 && nRep == 0) {
        std::string temp;
        const int handle = qv::platform::CreateBeside(fileName, &temp, [](const std::string& name) {
            return ::open(name.c_str(), qv::platform::NewFileFlags(), qv::platform::kNewFileMode);
        });
        if (handle < 0)
            return done(0);
        // A failed close can mean that the file was not written properly, so the temporary is
        // removed and the name keeps what it had.
        if (::close(handle) != 0) {
            ::unlink(temp.c_str());
            return done(0);
        }
        return done(qv::platform::ReplaceWithTemp(temp, fileName) == 0 ? 1 : 0);
    }

    if (style == kCappedStyle) {
        const long cap = finalKind == kBiff5 ? kBiff5Lines : kLines;
        // The cap counts the heading too: nCol lines of column heads and one title line. With two
        // column heads and a cap of 65536, at most 65533 records remain.
        if (n + nCol + 1 > cap)
            n = cap - nCol - 1;
    }

    const bool doubling = finalKind == kSeparated || finalKind == kQuotedAll || finalKind == kQuotedNone;
    const bool everyLabel = (type & kEveryLabelBit) != 0;
    const bool everyCol = IsDrawCateEveryCol() == 1;
    auto headText = [&](COLTYPE axis, int index) {
        const char* text = nullptr;
        const int length = GetTextCol(axis, index, &text);
        return length > 0 && text != nullptr ? std::string(text, static_cast<size_t>(length)) : std::string();
    };

    std::string heading;
    if (!noColumnHeads && nData > 0) {
        for (int j = 0; j < nCol; ++j) {
            const size_t lineStart = heading.size();
            // The cells in front of the data stay empty except the one at the first row head
            // field, which carries the column head's own name. Each line thus has the same columns
            // as the title line.
            for (int f = 0; f < fd; ++f) {
                if (f == fr)
                    heading += HeadCell(headText(COLTYPE_COLUMN, j), doubling);
                heading += '\t';
            }
            const bool maskedLevel = IsMaskDataColumn(COLTYPE_COLUMN, j) == 1;
            for (int r = 0; r < nRep; ++r) {
                bool blanked = !everyLabel && !everyCol && r > 0;
                // A label is blanked only if it and all levels outside it match the repeat to the
                // left. With ids (1,5) followed by (2,5), the inner 5 is written again because the
                // outer head changed. Id 0 is a total and is always written.
                for (int k = j; k >= 0 && blanked; --k) {
                    const long id = GetIdCate(COLTYPE_COLUMN, k, r);
                    blanked = id != 0 && id == GetIdCate(COLTYPE_COLUMN, k, r - 1);
                }
                std::string label;
                if (!blanked) {
                    LUMCString text;
                    const long id = GetIdCate(COLTYPE_COLUMN, j, r);
                    if (id == 0)
                        GetTotalTextCate(COLTYPE_COLUMN, j, r, &text);
                    else
                        GetTextCate(COLTYPE_COLUMN, j, id, &text);
                    label = text.bytes();
                    // Masked before HeadCell, so there is one star for each byte of the text
                    // itself; doubled quotes would otherwise add to the length.
                    if (maskedLevel)
                        label.assign(label.size(), '*');
                    label = HeadCell(label, doubling);
                }
                // One label stands over nData cells. The first takes the text and the others only
                // their TAB, unless every label is wanted, so the columns stay aligned either way.
                for (int d = 0; d < nData; ++d) {
                    if (!blanked && (d == 0 || everyLabel || everyCol))
                        heading += label;
                    heading += '\t';
                }
            }
            EndLine(&heading, lineStart);
        }
    }
    const size_t titleStart = heading.size();
    // Builds the title line and, in the same pass, the two per-field flag arrays for the
    // converter. A field that is neither row head nor data keeps both flags at 0 and an empty
    // cell, since the converter pairs cells and fields by position.
    for (long f = 0; f < fields; ++f) {
        const auto at = static_cast<size_t>(f);
        if (f >= fr && f < fr + nSide) {
            heading += HeadCell(headText(COLTYPE_ROW, static_cast<int>(f - fr)), doubling);
            written[at] = 1;
            masked[at] = static_cast<char>(IsMaskDataColumn(COLTYPE_ROW, static_cast<int>(f - fr)));
        } else if (f >= fd && nData > 0) {
            // Data fields cycle through the items: with fd = 2 and nData = 3, fields 2, 3, 4, 5
            // are items 0, 1, 2, 0.
            const int item = static_cast<int>((f - fd) % nData);
            heading += HeadCell(headText(COLTYPE_DATA, item), doubling);
            written[at] = 1;
            masked[at] = static_cast<char>(IsMaskDataColumn(COLTYPE_DATA, item));
        }
        heading += '\t';
    }
    EndLine(&heading, titleStart);

    CQDEConvert converter;
    void* work = nullptr;
    int rc = 0;
    // Fills work, which has to be handed to every Write and to Close. The heading text and the
    // flag arrays are locals of this method and live until after Close.
    converter.Open(m_pSession != nullptr ? m_pSession->GetCVT() : nullptr, &rc, fileName, n,
                   noHeadings ? nullptr : heading.data(), m_ResultTable.GetValues(), static_cast<short>(type),
                   written.data(), masked.data(), nullptr, &work);
    if (rc != kRcOk) {
        // Only these two refusals leave a message in the session; after any other failure of Open
        // the caller sees just the 0.
        if ((rc == kRcColumns || rc == kRcLines) && m_pSession != nullptr) {
            const LUMCString text =
                CQDEDApiResource::LUMAPI_LoadString(m_pSession->GetCVT(), rc == kRcColumns ? "LUM45000I" : "LUM45001I",
                                                    rc == kRcColumns ? "256" : "8192", "");
            m_pSession->SetServerMessage(text);
        }
        return done(0);
    }

    const bool repeatRows = !everyLabel && IsDrawCateEveryRow() != 1;
    const bool skipTotals = (type & kSkipTotalsBit) != 0;
    // Starts at -1, which never counts as a repeat, so the first record gets all its labels.
    std::vector<long> previous(static_cast<size_t>(nSide), -1);
    std::vector<long> ids(static_cast<size_t>(nSide), -1);
    m_ResultTable.SetTBLPtr(QDET_POS_ABSOLUTE, 0);
    m_TotalNumber = 0;
    bool failed = false;
    for (long r = 0; r < n; ++r) {
        if (r % kPumpEvery == 0 && m_pSession != nullptr) {
            uint32_t pumpRc = 0;
            PUMCCAYT(static_cast<PUMCVT*>(m_pSession->GetCVT()), &pumpRc);
        }
        unsigned code = 0;
        yssrv_dataarea* data = m_ResultTable.ReadTBL(&code);
        if (data == nullptr || code != 0) {
            failed = true;
            break;
        }
        for (int i = 0; i < nSide; ++i) {
            long id = -1;
            // A head whose number cannot be fetched becomes -1. It is then never blanked, and it
            // counts as a total when totals are skipped.
            if (m_pCommand->GetFnumber(&m_ResultTable, i, &id) == 0)
                id = -1;
            ids[static_cast<size_t>(i)] = id;
        }
        // Skipped records leave previous untouched, so the next record is compared with the last
        // one that was written. They still use up one of the n turns.
        if (skipTotals) {
            bool total = false;
            for (long id : ids)
                total = total || id == 0 || id == -1;
            if (total) {
                ++m_TotalNumber;
                continue;
            }
        }
        bool repeat = repeatRows;
        for (int i = 0; i < nSide; ++i) {
            const long id = ids[static_cast<size_t>(i)];
            // Once one head differs, repeat stays false for the heads after it: after 3,5 a record
            // 4,5 writes both labels, although the 5 is the same. The previous id is updated in
            // either case.
            repeat = repeat && id != 0 && id != -1 && id == previous[static_cast<size_t>(i)];
            previous[static_cast<size_t>(i)] = id;
            const int field = fr + i;
            // Field 0 is never set to null, and the upper check keeps the index within the
            // result's fields.
            if (repeat && field >= 1 && field < fields)
                converter.SetNull(field);
        }
        int writeRc = 0;
        converter.Write(&writeRc, reinterpret_cast<char*>(yssrv_Record(data)), work);
        if (writeRc != kRcOk) {
            failed = true;
            break;
        }
    }
    // Close runs after a failed read or write too, because Open succeeded and work has to be given
    // back. Its value counts only when nothing failed.
    int closeRc = 0;
    const int closed = converter.Close(&closeRc, memory, work);
    return done(failed ? 0 : closed);
}
