/*
 * Carries an engine failure as a C++ exception made of a message, an on-server flag, a return code
 * and an error name. The default and the bool constructors delegate to the int one, where the name
 * is settled once: the message itself for a nonzero flag, otherwise an entry looked up by code in
 * a fixed table. After that only assignment changes the fields, and the getters just read them.
 * Construction is traced as error records, while copying, destruction and most getters write a
 * start and an end record.
 */
#include "session/exception.h"

#include <array>
#include <string_view>

#include "session/apitrace.h"

namespace {

// These ids go into the trace records, and the three GetErrorMessage forms share one. The ring
// test checks 5000 and 5001 by value, so renumbering them changes what trace readers see.
constexpr unsigned kConstructorId = 5000;
constexpr unsigned kDestructorId = 5001;
constexpr unsigned kGetErrorMessageId = 5010;
constexpr unsigned kIsOnServerId = 5011;
constexpr unsigned kGetReturnCodeId = 5012;

// The names of the client-side codes kFirstNamedCode.. in order; other codes have none.
constexpr int kFirstNamedCode = 3;
// Position is meaning here: a name's index is its code minus 3, so inserting or removing an entry
// shifts the name of each later code. Spellings such as SIMILER are part of the result and are
// compared literally by the tests.
constexpr std::array<std::string_view, 67> kErrorNames = {
    "KEST_ERROR_PELLARINE",
    "KEST_ERROR_ORACLE",
    "KEST_ERROR_SERVERENV",
    "KEST_ERROR_LOGON",
    "KEST_ERROR_CONNECT",
    "KEST_ERROR_SERVER",
    "KEST_ERROR_SESSION",
    "KEST_ERROR_OPEN",
    "KEST_ERROR_CATALOG",
    "KEST_ERROR_EXECMD",
    "KEST_ERROR_EXECUTE",
    "KEST_ERROR_DOWNLOAD",
    "KEST_ERROR_READ",
    "KEST_ERROR_SAVEDATA",
    "KEST_ERROR_CONTROLPOINT",
    "KEST_ERROR_DATAITEM",
    "KEST_ERROR_TYPE",
    "KEST_ERROR_CATEGORY",
    "KEST_ERROR_ZERO",
    "KEST_ERROR_OVER8000",
    "KEST_ERROR_NONMATCH",
    "KEST_ERROR_VALUE",
    "KEST_ERROR_RECONNECT",
    "KEST_ERROR_ITEM",
    "KEST_ERROR_EXECUTING",
    "KEST_ERROR_SQLSERVER",
    "KEST_ERROR_INGRES",
    "KEST_ERROR_DBKIND",
    "KEST_ERROR_SAVE",
    "KEST_ERROR_FILENOTFOUND",
    "KEST_ERROR_BADPATH",
    "KEST_ERROR_ACCESSDENIED",
    "KEST_ERROR_DISKFULL",
    "KEST_ERROR_SHARINGVIOLATION",
    "KEST_ERROR_RECORDDATE",
    "KEST_ERROR_PARAM",
    "KEST_ERROR_ABC_LABEL",
    "KEST_ERROR_ABC_BORDER",
    "KEST_ERROR_ABC_VARBORDER",
    "KEST_ERROR_ABC_VARLABEL",
    "KEST_ERROR_PRECISION",
    "KEST_ERROR_SCALE",
    "KEST_ERROR_DISPTYPE_UNMATCH",
    "KEST_ERROR_DISPTYPE_CODE",
    "KEST_ERROR_DISPTYPE_CANNOTSET",
    "KEST_ERROR_DISPTYPE_SAME",
    "KEST_ERROR_LIST",
    "KEST_ERROR_MONTH",
    "KEST_ERROR_TARGET",
    "KEST_ERROR_ROUTELIST",
    "KEST_ERROR_ADD_NOTFOUND",
    "KEST_ERROR_ADD_HEAD3ITEMS",
    "KEST_ERROR_ADD_RULETYPE",
    "KEST_ERROR_ADD_SIDEMAX",
    "KEST_ERROR_ADD_DATAITEM",
    "KEST_ERROR_ADD_SAME",
    "KEST_ERROR_ADD_NOTUSE",
    "KEST_ERROR_ADD_CANNOTMOVE",
    "KEST_ERROR_ADD_SIMILER",
    "KEST_ERROR_ADD_NOUSE",
    "KEST_ERROR_ADD_SAMECOLUMN",
    "KEST_ERROR_ADD_PARTING",
    "KEST_ERROR_ADD_SAMEROW",
    "KEST_ERROR_ADD_ERRDATA",
    "KEST_ERROR_ADD_MASTERCODE",
    "KEST_ERROR_CONTROLPOINT_NOTUSE",
    "KEST_ERROR_CANCEL",
};
// 3 + 67 - 1 = 69. This checks the declared size, not the strings written: with one string too few
// the array still compiles and its last view is empty.
static_assert(kFirstNamedCode + static_cast<int>(kErrorNames.size()) - 1 == 69, "the names end at code 69");

// The name of a client-side code, or empty.
std::string_view ErrorName(int code) {
    // The range is tested before the subtraction, since a code below 3 would turn into a huge
    // index once cast to size_t. Codes 2 and 70 are the nearest ones without a name.
    if (code < kFirstNamedCode || code >= kFirstNamedCode + static_cast<int>(kErrorNames.size())) {
        return {};
    }
    // Code 38 gives index 35, KEST_ERROR_PARAM; the last code, 69, gives index 66.
    return kErrorNames[static_cast<size_t>(code - kFirstNamedCode)];
}

} // namespace

// Code 1 lies below the first named code, so a default exception has an empty name as well as an
// empty message.
CZovEdizException::CZovEdizException() : CZovEdizException("", false, 1) {}

// Narrows the flag to 1 or 0, so the int constructor's special case for other values cannot arise
// from this form.
CZovEdizException::CZovEdizException(const char* message, bool onServer, int code)
    : CZovEdizException(message, onServer ? 1 : 0, code) {}

// The flag is read in two ways: only exactly 1 marks the error as the server's, but any nonzero
// value makes the message the name. Flag 2 with code 38 therefore gives IsOnServer() false and the
// message as name, not KEST_ERROR_PARAM.
CZovEdizException::CZovEdizException(const char* message, int onServer, int code) {
    // Traced before the fields are set, from the raw arguments. A null message is replaced by an
    // empty text because %s must not receive a null pointer.
    KestApiTrace(nullptr, this, KEST_TRACE_ERROR, kConstructorId, "CZovEdizException::CZovEdizException", "(%s,%d,%d)",
                 message != nullptr ? message : "", onServer, code);
    m_message = message;
    m_onServer = onServer == 1;
    m_returnCode = code;
    if (onServer != 0) {
        m_errorName = m_message;
    } else {
        m_errorName = std::string(ErrorName(code));
    }
    // Closes the construction with a second, empty record of the same ERROR kind; the ring test
    // counts on exactly these two coming before the destructor's.
    KestApiTrace(nullptr, this, KEST_TRACE_ERROR, kConstructorId, "CZovEdizException::CZovEdizException", "%s", "");
}

// The name is copied, not derived again, because the original flag is not kept: flag 2 could no
// longer be told from 0. The records are START and END rather than ERROR, so a copy does not show
// up as a new failure.
CZovEdizException::CZovEdizException(const CZovEdizException& other)
    : std::exception(other), m_message(other.m_message), m_onServer(other.m_onServer), m_returnCode(other.m_returnCode),
      m_errorName(other.m_errorName) {
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kConstructorId, "CZovEdizException::CZovEdizException copy",
                 "(const CZovEdizException& e)");
    KestApiTrace(nullptr, this, KEST_TRACE_END_FUNCTION, kConstructorId, "CZovEdizException::CZovEdizException copy",
                 "%s", "");
}

// Takes over all four fields together, since the name has to stay matched to the message and code
// it came from. Unlike the copy constructor it writes no trace.
CZovEdizException& CZovEdizException::operator=(const CZovEdizException& other) {
    if (&other != this) {
        m_message = other.m_message;
        m_onServer = other.m_onServer;
        m_returnCode = other.m_returnCode;
        m_errorName = other.m_errorName;
    }
    return *this;
}

// The key function: defined here, so the type information is emitted once, in this library.
CZovEdizException::~CZovEdizException() {
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kDestructorId, "CZovEdizException::~CZovEdizException", "%s",
                 "");
    KestApiTrace(nullptr, this, KEST_TRACE_END_FUNCTION, kDestructorId, "CZovEdizException::~CZovEdizException", "%s",
                 "");
}

// A null target is allowed: nothing is written, and the END record says "null" so that the trace
// stays paired.
void CZovEdizException::GetErrorMessage(LUMCString* message) const {
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kGetErrorMessageId, "CZovEdizException::GetErrorMessage",
                 "(" KEST_TRACE_PTR ")LUMCString", KestTracePointer(message));
    if (message == nullptr) {
        KestApiTrace(nullptr, this, KEST_TRACE_END_FUNCTION, kGetErrorMessageId, "CZovEdizException::GetErrorMessage",
                     "null");
        return;
    }
    *message = m_message;
    KestApiTrace(nullptr, this, KEST_TRACE_END_FUNCTION, kGetErrorMessageId, "CZovEdizException::GetErrorMessage",
                 "r:%s", static_cast<const char*>(m_message));
}

void CZovEdizException::GetErrorMessage(std::string* message) const {
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kGetErrorMessageId, "CZovEdizException::GetErrorMessage",
                 "(" KEST_TRACE_PTR ")string", KestTracePointer(message));
    if (message == nullptr) {
        KestApiTrace(nullptr, this, KEST_TRACE_END_FUNCTION, kGetErrorMessageId, "CZovEdizException::GetErrorMessage",
                     "null");
        return;
    }
    // Clearing first makes this a replacement like the LUMCString form; append alone would keep
    // the caller's old text in front.
    message->clear();
    message->append(static_cast<const char*>(m_message));
    KestApiTrace(nullptr, this, KEST_TRACE_END_FUNCTION, kGetErrorMessageId, "CZovEdizException::GetErrorMessage",
                 "r:%s", static_cast<const char*>(m_message));
}

// The END record is written before the return value is built, so it reports the member and not the
// returned CString.
CString CZovEdizException::GetErrorMessage() const {
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kGetErrorMessageId, "CZovEdizException::GetErrorMessage",
                 "%s", "");
    KestApiTrace(nullptr, this, KEST_TRACE_END_FUNCTION, kGetErrorMessageId, "CZovEdizException::GetErrorMessage",
                 "r:%s", static_cast<const char*>(m_message));
    return CString(static_cast<const char*>(m_message));
}

bool CZovEdizException::IsOnServer() const {
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kIsOnServerId, "CZovEdizException::IsOnServer", "%s", "");
    KestApiTrace(nullptr, this, KEST_TRACE_END_FUNCTION, kIsOnServerId, "CZovEdizException::IsOnServer", "r:%d",
                 m_onServer ? 1 : 0);
    return m_onServer;
}

int CZovEdizException::GetReturnCode() const {
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, kGetReturnCodeId, "CZovEdizException::GetReturnCode", "%s",
                 "");
    KestApiTrace(nullptr, this, KEST_TRACE_END_FUNCTION, kGetReturnCodeId, "CZovEdizException::GetReturnCode", "r:%d",
                 m_returnCode);
    return m_returnCode;
}

// Returns the error name, not the message: "KEST_ERROR_LOGON" for flag 0 and code 6, the message
// text for a nonzero flag, empty for a client code outside 3 to 69. It writes no trace.
LUMCString CZovEdizException::GetErrorMessageForCS() const {
    return m_errorName;
}
