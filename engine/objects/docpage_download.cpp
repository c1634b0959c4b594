// CZovEdizDocPageNew: running a page and taking its result within the analysis server's data limits
// (Execute in one call, or DownLoadData and TerminateDownLoading in pieces), and SaveData, which
// hands the fetched result to ConvertToIsv.
//
// The server keeps three environment values: a size limit in kilobytes (1000 bytes), a record limit
// and a data function that says what happens at the limit: "PROHIBIT" refuses the download with a
// message that explains the limit, "LIMIT_DRILLTHROUGH" cuts the result off and keeps it, for the
// drill-through client only, as "PROHIBIT_DRILLTHROUGH" refuses for that client only. The limits are
// read again at every download, since the administrator may change them at any time.
#include <atomic>
#include <cstdlib>
#include <string>

#include "callframe.h"
#include "document/layout.h"
#include "dump_scope.h"
#include "objects/docpage.h"
#include "serveraccess/getinfo.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/session.h"

namespace {

// Each public operation first passes RequireDownload, which checks the session, the data items
// and, except for Execute, an open result. Execute opens the result and either fetches it to the
// end in mode 0 or leaves the fetching to later DownLoadData calls. Both fetch paths call
// ReadDataLimits first, because it leaves the function and the record limit in m_DataFunc and
// m_LoadDataNumber as well as returning the figures that LimitRefusal prints. A refusal closes the
// page, while a cut or a cancel keeps the records already fetched. SaveData works on the open
// result and changes the layout's category options only for the length of the conversion.
constexpr int kCodeNoData = 11;
constexpr int kCodeRunFailed = 12;
constexpr int kCodeRefused = 14;
constexpr int kCodeConvertFailed = 16;
constexpr int kDataArea = 4;
constexpr int kDetailList = 2;         // query type
constexpr int kDetailListLayout = 1;   // layout type
constexpr int kEndOfData = 2;          // Fetch
constexpr int kRecordLimit = 28;       // Fetch
constexpr int kDrillThroughClient = 5; // client kind
constexpr unsigned kTraceSave = 2024;

// Larger values count as no limit, not as this maximum. The bound also keeps kbytes * 1000 at
// 2000000000 or less, which fits a 32-bit long.
constexpr long kMaxKbytes = 2000000;
constexpr long kMaxRecords = 1000000;

// This is the word NULL as text, not a null pointer. An empty or unknown function also ends up as
// this word.
constexpr char kNoLimit[] = "NULL";
constexpr char kProhibit[] = "PROHIBIT";
constexpr char kLimitDrill[] = "LIMIT_DRILLTHROUGH";
constexpr char kProhibitDrill[] = "PROHIBIT_DRILLTHROUGH";

// A number of the environment: leading decimal digits, 0 outside its range.
long EnvNumber(const LUMCString& text, long max) {
    // atol gives 0 for empty or non-numeric text, so a missing value, "-5" and "1000001" records
    // all come out as 0, which callers take as no limit.
    const long value = std::atol(text);
    return value < 0 || value > max ? 0 : value;
}

// No client check is needed here, since ReadDataLimits has already replaced the drill-through
// functions for other clients.
bool Prohibits(const std::string& function) {
    return function == kProhibit || function == kProhibitDrill;
}

std::string Decimal(long value) {
    return std::to_string(value);
}

} // namespace

// Needs an open result, because the record size comes from its columns. When no limit applies,
// m_LoadDataNumber keeps its former value, so m_DataFunc has to be looked at first.
CZovEdizDocPageNew::DataLimits CZovEdizDocPageNew::ReadDataLimits() {
    CQDEIGetInfo info;
    LUMCString kbytes, records, function;
    info.GetEnvValue(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), LUMCString("QD_MAX_DATA_KBYTE"), &kbytes);
    info.GetEnvValue(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), LUMCString("QD_MAX_DATA_NUMBER"), &records);
    info.GetEnvValue(m_pSession->GetCVT(), m_pSession->GetRegMegPtr(), LUMCString("QD_MAX_DATA_FUNC"), &function);
    DataLimits limits;
    limits.kbytes = EnvNumber(kbytes, kMaxKbytes);
    limits.records = EnvNumber(records, kMaxRecords);
    // Two bytes per column are added for the null indicators: 4 fields in 20 bytes make 28.
    limits.recordSize = m_ResultTable.GetRecLength() + 2 * m_ResultTable.GetColNumber();

    std::string name = function.bytes();
    if (m_pSession->GetKestKind() != kDrillThroughClient && (name == kLimitDrill || name == kProhibitDrill))
        name = kNoLimit;
    const bool known = name == kNoLimit || name == kProhibit || name == kLimitDrill || name == kProhibitDrill;
    if (!known || (limits.kbytes == 0 && limits.records == 0))
        name = kNoLimit;
    m_DataFunc = LUMCString(name.c_str());

    if (limits.records != 0) {
        m_LoadDataNumber = static_cast<uint32_t>(limits.records);
        limits.kind = 2;
    }
    if (limits.kbytes != 0 && limits.recordSize != 0) {
        // The size limit becomes a whole number of records, rounded down: 1 KB at 28 bytes each
        // gives 1000 / 28 = 35.
        m_LoadDataNumber = static_cast<uint32_t>(limits.kbytes * 1000 / limits.recordSize);
        limits.kind = 1;
        // The smaller limit wins and decides which message is shown. On a tie, such as 35 records
        // against 1 KB of 28-byte records, the size limit stays in force.
        if (limits.records != 0 && static_cast<uint32_t>(limits.records) < m_LoadDataNumber) {
            m_LoadDataNumber = static_cast<uint32_t>(limits.records);
            limits.kind = 2;
        }
    }
    return limits;
}

// Kind 1 explains the size limit and kind 2 the record limit. A detail list gets no result total:
// its second line is the record size for kind 1 and stays empty for kind 2.
LUMCString CZovEdizDocPageNew::LimitRefusal(const DataLimits& limits, long recordCount, bool detailList) {
    void* cv = m_pSession->GetCVT();
    auto text = [cv](const char* id, const std::string& first = "", const std::string& second = "") {
        return std::string(CQDEDApiResource::LUMAPI_LoadString(cv, id, first.c_str(), second.c_str()).bytes());
    };
    std::string line1, line2;
    if (limits.kind == 1) {
        line1 = text("LUM45046I", Decimal(limits.kbytes));
        if (detailList) {
            line2 = text("LUM45042I", Decimal(limits.recordSize));
        } else {
            // Kilobytes are rounded up so that the result never looks smaller than it is: 40
            // records of 28 bytes are 1120 bytes, shown as 2 KB. The wider type keeps the product
            // from overflowing a 32-bit long.
            const long long bytes = static_cast<long long>(limits.recordSize) * recordCount;
            line2 = text("LUM45043I", std::to_string((bytes + 999) / 1000)) +
                    text("LUM45044I", Decimal(recordCount), Decimal(limits.recordSize));
        }
    } else if (limits.kind == 2) {
        line1 = text("LUM45047I", Decimal(limits.records));
        if (!detailList)
            line2 = text("LUM45045I", Decimal(recordCount));
    }
    const std::string message = text("LUM45040I") + "\n\n  " + line1 + "\n  " + line2 + "\n\n" + text("LUM45041I");
    return LUMCString(message.c_str());
}

// The order of the checks decides the code a caller sees: a page without data items is refused
// with kCodeNoData even when its result is not open either.
void CZovEdizDocPageNew::RequireDownload(bool needResult) {
    RequireSession();
    m_pSession->ClearServerMessage();
    if (GetDataItemNumber(kDataArea) <= 0)
        throw lumo::Refusal(kCodeNoData);
    if (needResult && m_ResultTable.IsTBLOpened() == 0)
        throw lumo::Refusal(kCodeNotOpen);
}

// Mode 0 fetches here. Other modes only open the result and report the server's count, or 0 for a
// detail list layout in mode 1.
void CZovEdizDocPageNew::Execute(int* recordCount, int mode) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::Execute");
    RequireDownload(false);
    int status = 1;
    const int opened = Open(&status);
    if (status != 1)
        throw lumo::InternalError(m_pSession, status);
    if (opened == 0)
        throw lumo::ServerFailure(m_pSession, kCodeRunFailed);

    // Taken before the fetch, because after a cut GetRecNumber gives the records kept: with 25 on
    // the server and a limit of 10, this stays 25 and the later call gives 10.
    const long serverCount = m_ResultTable.GetRecNumber();
    bool drillCut = false;
    const bool detailList = GetQueryType() == kDetailList;
    if (m_Layout.GetLayoutType() == kDetailListLayout && mode == 1) {
        if (recordCount != nullptr)
            *recordCount = 0;
    } else if (mode != 0) {
        if (recordCount != nullptr)
            *recordCount = static_cast<int>(serverCount);
    } else {
        const DataLimits limits = ReadDataLimits();
        const std::string function = m_DataFunc.bytes();
        // The count is known here for anything but a detail list, so a prohibited result is
        // refused before a record is fetched, with recordCount untouched. Exactly the limit still
        // passes.
        if (!detailList && function != kNoLimit && function != kLimitDrill &&
            serverCount > static_cast<long>(m_LoadDataNumber)) {
            const LUMCString message = LimitRefusal(limits, serverCount, false);
            Close();
            throw CZovEdizException(message, false, kCodeRefused);
        }
        KEST_EXECSTATE_STRUCT* state = m_pSession->GetExecStatePtr();
        int rc = 0;
        while ((rc = Fetch()) == 0) {
            // Tested after a successful Fetch, so the record just read is kept; a cancel set
            // before the loop still leaves one record.
            if (state->attention.load() != 0 || state->compulsoryEnd.load() != 0)
                break;
        }
        // Runs before rc is judged, so the fetch is ended after a cancel or an error too.
        EndFetch();
        if (rc == kRecordLimit) {
            const std::string reached = m_DataFunc.bytes();
            if (reached == kLimitDrill)
                drillCut = true;
            // A detail list skips the check before the fetch, so its refusal comes only when Fetch
            // reports the limit.
            if (detailList && Prohibits(reached)) {
                const LUMCString message = LimitRefusal(limits, serverCount, true);
                Close();
                throw CZovEdizException(message, false, kCodeRefused);
            }
            if (detailList && !drillCut)
                m_DataFunc = LUMCString(kNoLimit);
        } else if (rc != kEndOfData) {
            // A cancel also ends here, since it leaves the loop with rc 0. The page is not closed.
            throw lumo::ServerFailure(m_pSession, kCodeRefused);
        }
        if (recordCount != nullptr)
            *recordCount = static_cast<int>(m_ResultTable.GetRecNumber());
    }

    // The cut is reported by exception although the page stays open and recordCount is already
    // set. Outside detail lists, a result of exactly the limit was not shortened and raises
    // nothing.
    if (drillCut) {
        void* cv = m_pSession->GetCVT();
        const std::string limit = std::to_string(m_LoadDataNumber);
        if (!detailList && serverCount > static_cast<long>(m_LoadDataNumber)) {
            const std::string count = std::to_string(serverCount);
            throw CZovEdizException(CQDEDApiResource::LUMAPI_LoadString(cv, "LUM45094I", count.c_str(), limit.c_str()),
                                    false, lumo::kCodeInternalError);
        }
        if (detailList)
            throw CZovEdizException(CQDEDApiResource::LUMAPI_LoadString(cv, "LUM45095I", limit.c_str(), ""), false,
                                    lumo::kCodeInternalError);
    }
}

// Returns the records counted in this call; fewer than asked means the end of data or a
// drill-through cut. The session's cancel flags are not looked at here.
int CZovEdizDocPageNew::DownLoadData(int count) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::DownLoadData");
    RequireDownload(true);
    const DataLimits limits = ReadDataLimits();
    const bool detailList = GetQueryType() == kDetailList;
    int fetched = 0;
    while (fetched < count) {
        const int rc = Fetch();
        if (rc == 0) {
            ++fetched;
            continue;
        }
        if (rc == kEndOfData) {
            // The end of data ends the download by itself; after a drill-through cut the caller
            // must call TerminateDownLoading.
            TerminateDownLoading();
            return fetched;
        }
        if (rc != kRecordLimit)
            throw lumo::ServerFailure(m_pSession, kCodeRefused);
        const std::string function = m_DataFunc.bytes();
        if (Prohibits(function)) {
            // Built before Close, because it still reads the record number from the open result.
            const LUMCString message = LimitRefusal(limits, m_ResultTable.GetRecNumber(), detailList);
            Close();
            throw CZovEdizException(message, false, kCodeRefused);
        }
        // The record that reached a drill-through cut is in the result but not counted.
        if (!detailList && function == kLimitDrill)
            return fetched;
        // The limit record is counted and the loop goes on; this setting lasts until the next call
        // reads the limits again.
        m_DataFunc = LUMCString(kNoLimit);
        ++fetched;
    }
    return fetched;
}

void CZovEdizDocPageNew::TerminateDownLoading() {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::TerminateDownLoading");
    RequireDownload(true);
    EndFetch();
}

void CZovEdizDocPageNew::SaveData(const LUMCString& path, int fileType, int categoryChoice, int headingOption,
                                  int footingOption, int /*pageMode: the document's choice*/, int outputLimit,
                                  unsigned int recordNumber, int style) {
    LUMO_DUMP_SCOPE("CZovEdizDocPageNew::SaveData");
    RequireDownload(true);
    int type = 0;
    // The low four bits choose the format. Types 5 and 6 keep the whole value, while the others
    // drop the upper bits, which are tested separately below.
    switch (fileType & 0x0F) {
    case 2:
        type = 0x302;
        break;
    case 5:
    case 6:
        type = fileType;
        break;
    case 7:
        type = 7;
        // Only type 7 sets these two, and they stay set on the page after the save.
        SetOutputLimit(outputLimit);
        SetOutputRecordNumber(recordNumber);
        break;
    default:
        type = fileType & 0x0F;
        break;
    }
    // For example, 0x27 becomes 0x2007, while 0x12 has 1 in these bits and stays 0x302.
    if ((fileType & 0xF0) == 0x20)
        type |= 0x2000;
    if (headingOption == 1)
        type |= 0x400;
    if (footingOption == 1)
        type |= 0x800;

    // Remembered before the switch so that both ways out of the conversion can put the layout
    // back.
    const int row = m_Layout.GetOptionRowCategory();
    const int column = m_Layout.GetOptionColCategory();
    auto set = [this](bool rowOn, bool columnOn) {
        m_Layout.SetOptionRowCategory(rowOn ? 1 : 0);
        m_Layout.SetOptionColCategory(columnOn ? 1 : 0);
    };
    switch (categoryChoice) {
    case 1:
        set(true, false);
        break;
    case 2:
        set(false, true);
        break;
    case 4:
        set(true, true);
        break;
    case 8:
        set(false, false);
        break;
    // Any other choice, such as 3, converts with the layout's own options.
    default:
        break;
    }
    int rc = 0;
    try {
        rc = ConvertToIsv(static_cast<short>(type), path, nullptr, 0, style);
    } catch (...) {
        set(row != 0, column != 0);
        // The options are restored before the exception goes on to the caller.
        throw;
    }
    set(row != 0, column != 0);
    // ConvertToIsv reports failure as 0. The trace shows the type with its added flags, not the
    // caller's fileType.
    if (rc == 0) {
        KestApiTrace(m_pSession, this, KEST_TRACE_ERROR, kTraceSave, "", "(filetype=%x,style=%d)", type, style);
        throw lumo::Refusal(kCodeConvertFailed);
    }
}
