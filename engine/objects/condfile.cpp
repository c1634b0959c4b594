// CQDELDataDetailObjectNew: condition files. A data item's condition may take its values from a
// comma-separated text file: the item keeps the file's path, first and last line and column; the
// values are read when the page is executed and when a combined condition text is made from a
// previous condition and the file. Here: the settings and their check, the reader with its line,
// field and quote rules, the value check, the combined condition text, and IsSetCondition.
//
// File format: lines of bytes read in text mode (a carriage return before the line feed is dropped,
// nothing is converted), at most 65536 lines of at most 65535 bytes, each ended by a line feed; a
// line is split at commas outside double quotes, a quote inside quotes is doubled; every line has as
// many fields as the first and at most 256. Every message is a parameter error (code 38) worded by
// the catalogue; the file is closed on every way out, and values appended before a message stay.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callframe.h"
#include "code_page.h"
#include "condfile_internal.h"
#include "dump_scope.h"
#include "objects/datadetailobject.h"
#include "platform_standins.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/session.h"

namespace {

constexpr size_t kMaxPathBytes = 255;
constexpr int kMaxLines = 65536;
constexpr int kAllLines = kMaxLines + 1; // a last line of 0
constexpr size_t kMaxLineBytes = 65535;  // before the line feed
constexpr int kMaxFields = 256;
constexpr int kMaxColumn = kMaxFields;
constexpr size_t kMaxConditionBytes = 30001; // with the comma behind the last value
constexpr size_t kReadChunk = 64 * 1024;

// Character-value list kinds whose values are taken whole, without the value check.
constexpr int kKindLikeWhole = 9;
constexpr int kKindNotLikeWhole = 10;

// Condition type bits and the operator codes a range needs.
constexpr uint16_t kCondNotNull = 1;
constexpr uint16_t kCondRange = 2;
constexpr uint16_t kCondList = 4;
constexpr uint16_t kCondNull = 8;
constexpr int kListEqualsOne = 4;
constexpr int kListEqualsNone = 8;

constexpr char kQuote = '"';
constexpr char kComma = ',';

// The end of the field that begins at `start`: false when `start` lies beyond the line; else `found`
// is the comma outside quotes that ends the field, or the line's length.
bool NextSeparator(std::string_view line, int start, int& found) {
    found = start;
    if (start < 0 || static_cast<size_t>(start) > line.size())
        return false;
    bool inQuote = false;
    size_t i = static_cast<size_t>(start);
    for (; i < line.size(); ++i) {
        if (line[i] == kQuote)
            inQuote = !inQuote;
        else if (line[i] == kComma && !inQuote)
            break;
    }
    found = static_cast<int>(i);
    return true;
}

// One line after another from a descriptor, the carriage return before a line feed dropped.
class LineReader {
public:
    enum class Result { kLine, kEnd, kNoFinalLineFeed, kTooLong, kReadError };

    explicit LineReader(int fd) : fd_(fd), buffer_(kReadChunk) {}

    Result Next(std::string& line) {
        line.clear();
        for (;;) {
            if (next_ == filled_) {
                const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return Result::kReadError;
                if (n == 0) {
                    if (line.empty())
                        return Result::kEnd;
                    return line.size() > kMaxLineBytes ? Result::kTooLong : Result::kNoFinalLineFeed;
                }
                next_ = 0;
                filled_ = static_cast<size_t>(n);
            }
            const char* begin = buffer_.data() + next_;
            const auto* feed = static_cast<const char*>(std::memchr(begin, '\n', filled_ - next_));
            const size_t take = feed != nullptr ? static_cast<size_t>(feed - begin) : filled_ - next_;
            line.append(begin, take);
            next_ += take;
            if (feed != nullptr) {
                ++next_;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return line.size() > kMaxLineBytes ? Result::kTooLong : Result::kLine;
            }
            // A carriage return may still drop off; more than that is too long whatever follows.
            if (line.size() > kMaxLineBytes + 1)
                return Result::kTooLong;
        }
    }

private:
    int fd_;
    std::vector<char> buffer_;
    size_t next_ = 0;
    size_t filled_ = 0;
};

class FileCloser {
public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() { ::close(fd_); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int fd_;
};

std::string Decimal(int number) {
    return std::to_string(number);
}

} // namespace

// ---- What both condition-file sources share -----------------------------------------------------

namespace lumo::condfile {

CZovEdizException Message(CZovEdizSession* session, const char* id, const std::string& insert1,
                          const std::string& insert2) {
    const LUMCString text = CQDEDApiResource::LUMAPI_LoadString(session != nullptr ? session->GetCVT() : nullptr, id,
                                                                insert1.c_str(), insert2.c_str());
    return CZovEdizException(static_cast<const char*>(text), false, kCodeParam);
}

void EnterUserLocale(CZovEdizSession* session, const void* object, unsigned function) {
    static constexpr const char* kLabel = "CQDELDataDetailObjectNew locale";
    const auto fail = [&] {
        KestApiTrace(session, object, KEST_TRACE_ERROR, function, kLabel, "KEST_ERROR_OPEN(setlocale):errno=%d", errno);
        return CZovEdizException("", false, kCodeParam);
    };
    // Reading the name changes nothing; the user's default is the stand-in's name, never set.
    const char* current = std::setlocale(LC_CTYPE, nullptr);
    if (current == nullptr)
        throw fail();
    const std::string before = current;
    KestApiTrace(session, object, KEST_TRACE_TRACE, function, kLabel, "setloale before_locale=%s length=%d",
                 before.c_str(), static_cast<int>(before.size()));
    const std::optional<std::string> user = lumc::UserDefaultLocaleName();
    if (!user)
        throw fail();
    KestApiTrace(session, object, KEST_TRACE_TRACE, function, kLabel, "setlocale set_locale=%s length=%d",
                 user->c_str(), static_cast<int>(user->size()));
}

int OpenConditionFile(const std::string& path, int flags, int* error) {
    if (path.find('\0') != std::string::npos) { // no file system holds such a name
        *error = ENOENT;
        return -1;
    }
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        *error = errno;
    else if (S_ISDIR(status.st_mode))
        *error = kFolderError;
    else if (!S_ISREG(status.st_mode))
        *error = kNotRegularError;
    else
        return fd;
    ::close(fd);
    return -1;
}

} // namespace lumo::condfile

using lumo::condfile::Message;

// ---- Settings ------------------------------------------------------------------------------------

void CQDELDataDetailObjectNew::CheckImportedCondFileParam(const std::string& path, int startLine, int endLine,
                                                          int column) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::CheckImportedCondFileParam");
    if (path.empty() || path.size() > kMaxPathBytes)
        throw Message(m_pSession, "LUM45125I", path);
    if (startLine < 1 || startLine > kMaxLines)
        throw Message(m_pSession, "LUM45126I");
    if (endLine != 0) {
        if (endLine < 1 || endLine > kMaxLines)
            throw Message(m_pSession, "LUM45127I");
        if (endLine < startLine)
            throw Message(m_pSession, "LUM45128I");
    }
    if (column < 1 || column > kMaxColumn)
        throw Message(m_pSession, "LUM45129I");
}

void CQDELDataDetailObjectNew::SetImportedCondFile(const std::string& path, int startLine, int endLine, int column) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetImportedCondFile");
    m_strImportedCondFilePath = LUMCString(path);
    m_iImportedCondStartLine = startLine;
    m_iImportedCondEndLine = endLine;
    m_iImportedCondColumn = column;
}

void CQDELDataDetailObjectNew::GetImportedCondFile(std::string& path, int& startLine, int& endLine, int& column) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetImportedCondFile");
    path.clear();
    startLine = endLine = column = 0;
    path = m_strImportedCondFilePath.bytes();
    startLine = m_iImportedCondStartLine;
    endLine = m_iImportedCondEndLine;
    column = m_iImportedCondColumn;
}

void CQDELDataDetailObjectNew::SetConditionStringsAtExecutionTime(const StringArray& values) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::SetConditionStringsAtExecutionTime");
    m_arrCondStringsAtExec = values;
}

void CQDELDataDetailObjectNew::GetConditionStringsAtExecutionTime(StringArray& values) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetConditionStringsAtExecutionTime");
    if (&values == &m_arrCondStringsAtExec)
        return;
    values.RemoveAll();
    for (int i = 0; i < m_arrCondStringsAtExec.GetSize(); ++i)
        values.Add(m_arrCondStringsAtExec.GetAt(i));
}

int CQDELDataDetailObjectNew::SetImportConditionSerchKind(int searchKind, int negation) {
    // Search kinds 1 to 4 have list kinds of their own; any other takes "equals one of" (or "none of").
    static constexpr int kPlain[] = {1, 2, 3, 9};
    static constexpr int kNegated[] = {5, 6, 7, 10};
    if (searchKind >= 1 && searchKind <= 4)
        return negation != 0 ? kNegated[searchKind - 1] : kPlain[searchKind - 1];
    return negation != 0 ? kListEqualsNone : kListEqualsOne;
}

// ---- The reader ----------------------------------------------------------------------------------

void CQDELDataDetailObjectNew::ThrowFileOpenErrorMessage(int error, std::string path) {
    const char* id = "LUM45122I";
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
    case ENAMETOOLONG:
        id = "LUM45119I";
        break;
    case EACCES:
    case EPERM:
    case EROFS:
    case EFAULT:
        id = "LUM45120I";
        break;
    case ENFILE:
    case EMFILE:
        id = "LUM45121I";
        break;
    case ENOSPC:
        id = "LUM45123I";
        break;
    case ENOMEM:
        id = "LUM45124I";
        break;
    default:
        break;
    }
    throw Message(m_pSession, id, path);
}

void CQDELDataDetailObjectNew::ReadCondition(const std::string& path, int startLine, int endLine, int column,
                                             std::vector<std::string>& values, int kind) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::ReadCondition");
    lumo::condfile::EnterUserLocale(m_pSession, this, lumo::condfile::kReadLocaleFunction);
    int error = 0;
    const int fd = lumo::condfile::OpenConditionFile(path, O_RDONLY, &error);
    if (fd < 0)
        ThrowFileOpenErrorMessage(error, path);
    const FileCloser closer(fd);

    const int lastLine = endLine == 0 ? kAllLines : endLine;
    LineReader reader(fd);
    std::string line;
    int firstLineFields = 0;
    for (int number = 1;; ++number) {
        const LineReader::Result result = reader.Next(line);
        if (result == LineReader::Result::kEnd)
            break;
        if (result == LineReader::Result::kNoFinalLineFeed)
            throw Message(m_pSession, "LUM45139I");
        if (result == LineReader::Result::kTooLong)
            throw Message(m_pSession, "LUM45130I", Decimal(number));
        if (result == LineReader::Result::kReadError)
            throw Message(m_pSession, "LUM45132I", path);
        if (number > kMaxLines)
            throw Message(m_pSession, "LUM45137I");

        CheckLineFormat(line, number);
        const bool chosen = number >= startLine && number <= lastLine;
        // The walk ends after field 257, so that a 257th field shows the line has too many.
        int field = 1;
        int start = 0;
        int found = 0;
        while (field <= kMaxFields + 1 && NextSeparator(line, start, found)) {
            if (chosen && field == column && found > start) {
                std::string value = line.substr(static_cast<size_t>(start), static_cast<size_t>(found - start));
                DelQuote(value);
                CheckUnuseChar(LUMCString(value), kind);
                values.push_back(std::move(value));
            }
            start = found + 1;
            ++field;
        }
        if (number == 1)
            firstLineFields = field;
        else if (field != firstLineFields)
            throw Message(m_pSession, "LUM45140I", Decimal(number));
        if (field > kMaxFields + 1)
            throw Message(m_pSession, "LUM45138I");
    }

    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    if (values.empty())
        throw Message(m_pSession, "LUM45132I", path);
}

void CQDELDataDetailObjectNew::CheckLineFormat(std::string line, int lineNumber) {
    const size_t size = line.size();
    // Where the first comma directly followed by a quote begins, and where the last quote stands:
    // the rules ask whether such a pair begins at or before a position and whether a quote follows it.
    size_t firstCommaQuote = std::string::npos;
    for (size_t j = 0; j + 1 < size; ++j)
        if (line[j] == kComma && line[j + 1] == kQuote) {
            firstCommaQuote = j;
            break;
        }
    const size_t lastQuote = line.rfind(kQuote);
    const bool beginsQuoted = size > 0 && line[0] == kQuote;
    const auto quoteAfter = [&](size_t i) { return lastQuote != std::string::npos && lastQuote > i; };

    bool inQuote = false;
    int commas = 0;
    const auto fieldText = [&] { return Decimal(commas + 1); };
    for (size_t i = 0; i < size; ++i) {
        const char c = line[i];
        const bool prevIsQuote = i > 0 && line[i - 1] == kQuote;
        const bool prevIsComma = i > 0 && line[i - 1] == kComma;
        const bool atEnd = i + 1 == size;
        const bool nextIsQuote = !atEnd && line[i + 1] == kQuote;
        const bool nextIsComma = !atEnd && line[i + 1] == kComma;
        if (c == kComma) {
            if (inQuote) {
                const bool opened = beginsQuoted || (firstCommaQuote != std::string::npos && firstCommaQuote <= i);
                if (!opened || !quoteAfter(i))
                    throw Message(m_pSession, "LUM45133I", Decimal(lineNumber), fieldText());
            }
            ++commas;
        } else if (c == kQuote) {
            if (!inQuote) {
                if (nextIsQuote || ((i == 0 || prevIsComma) && quoteAfter(i)) || prevIsQuote)
                    inQuote = true;
                else
                    throw Message(m_pSession, "LUM45134I", Decimal(lineNumber), fieldText());
            } else {
                const bool opened = beginsQuoted || (firstCommaQuote != std::string::npos && firstCommaQuote < i);
                if (prevIsQuote || ((nextIsComma || atEnd) && opened) || nextIsQuote)
                    inQuote = false;
                else
                    throw Message(m_pSession, "LUM45134I", Decimal(lineNumber), fieldText());
            }
        }
    }
    if (inQuote)
        throw Message(m_pSession, "LUM45135I", Decimal(lineNumber));
}

bool CQDELDataDetailObjectNew::SerachNextSeparator(std::string line, int start, int& found) {
    return NextSeparator(line, start, found);
}

void CQDELDataDetailObjectNew::DelQuote(std::string& field) {
    if (field.size() >= 2 && field.front() == kQuote && field.back() == kQuote)
        field = field.substr(1, field.size() - 2);
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        out += field[i];
        if (field[i] == kQuote && i + 1 < field.size() && field[i + 1] == kQuote)
            ++i;
    }
    field = std::move(out);
}

int CQDELDataDetailObjectNew::FindOneOf(LUMCString text, LUMCString set) {
    const size_t found = qv::platform::FindFirstOfOutsideDoubleByte(qv::platform::GetACP(), text.bytes(), set.bytes());
    return found == std::string_view::npos ? -1 : static_cast<int>(found);
}

void CQDELDataDetailObjectNew::CheckUnuseChar(LUMCString value, int kind) {
    if (kind == kKindLikeWhole || kind == kKindNotLikeWhole)
        return;
    // The characters that would change a LIKE pattern or the list's own commas, then the full-width
    // low line and percent sign, each looked for character by character so that a trail byte 0x81
    // never pairs with the byte after it.
    const uint32_t codePage = qv::platform::GetACP(); // FindOneOf's walk, with the code page read once
    for (const char* forbidden : {",", "_", "'", "%"})
        if (qv::platform::FindFirstOfOutsideDoubleByte(codePage, value.bytes(), forbidden) != std::string_view::npos)
            throw Message(m_pSession, "LUM45136I", forbidden);
    const std::string& bytes = value.bytes();
    for (const char* forbidden : {"\x81\x51", "\x81\x93"})
        for (size_t at = 0; at < bytes.size();) {
            if (bytes.compare(at, 2, forbidden) == 0)
                throw Message(m_pSession, "LUM45136I", forbidden);
            at += std::max<size_t>(1, qv::platform::NextCharA(codePage, bytes.data() + at, bytes.size() - at));
        }
}

void CQDELDataDetailObjectNew::GetRow(std::string row, int column, std::vector<std::string>& values, int kind) {
    if (column < 1)
        return;
    int field = 1;
    int start = 0;
    int found = 0;
    while (field <= column && NextSeparator(row, start, found)) {
        if (field == column && found > start) {
            std::string value = row.substr(static_cast<size_t>(start), static_cast<size_t>(found - start));
            DelQuote(value);
            CheckUnuseChar(LUMCString(value), kind);
            values.push_back(std::move(value));
        }
        start = found + 1;
        ++field;
    }
    if (column > kMaxFields && field - 1 >= kMaxFields)
        throw Message(m_pSession, "LUM45138I");
}

// ---- Combined condition texts --------------------------------------------------------------------

void CQDELDataDetailObjectNew::GetPrevCondition(const std::string& previous, std::string& result, int kind) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::GetPrevCondition");
    if (previous.empty())
        return;
    result = previous;
    if (result.back() != kComma)
        result += kComma;
    // The previous values are neither split nor checked: column 0 takes no field.
    std::vector<std::string> unused;
    GetRow(previous, 0, unused, kind);
}

void CQDELDataDetailObjectNew::MakeCondition(std::vector<std::string>& values, std::string& condition) {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::MakeCondition");
    for (const std::string& value : values) {
        condition += value;
        condition += kComma;
        if (condition.size() > kMaxConditionBytes)
            throw Message(m_pSession, "LUM45131I");
    }
    if (!condition.empty())
        condition.pop_back();
}

// ---- Whether the item has a condition -----------------------------------------------------------

bool CQDELDataDetailObjectNew::IsSetCondition() {
    LUMO_DUMP_SCOPE("CQDELDataDetailObjectNew::IsSetCondition");
    lumo::ApiFrame frame(this, lumo::kDiIsSetCondition);
    frame.Enter("%s", "");
    if (m_iCond_TrueFalse != 0) {
        frame.Exit("return1=%d", 1);
        return true;
    }
    if (m_iUseReadCondFile == 1) {
        frame.Exit("return2=%d", 1);
        return true;
    }
    const auto isOperator = [](uint16_t op) { return op >= 1 && op <= 4; };
    const bool numeric = m_nDataTypeOriginal >= 1 && m_nDataTypeOriginal <= 5;
    bool set = true;
    if ((m_nCondType & (kCondNotNull | kCondRange | kCondList | kCondNull)) == 0)
        set = false;
    else if ((m_nCondType & kCondList) != 0 && m_arrCharData.GetSize() == 0)
        set = false;
    else if ((m_nCondType & kCondRange) != 0 && !isOperator(m_nCondOp1) && !isOperator(m_nCondOp2))
        set = false;
    else if (numeric && (m_nCondType & kCondList) != 0 && m_nCharDataKind != kListEqualsOne &&
             m_nCharDataKind != kListEqualsNone)
        set = false;
    frame.Exit("return=%d", set ? 1 : 0);
    return set;
}
