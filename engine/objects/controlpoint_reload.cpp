// CControlPoint: replacing a control point's categories by a search on the server dictionary
// (ReloadCategory, under the session's thread gate), and the free conditions of SetCondition, which
// add one value at a time and search again for all values given so far.
//
// The search key travels to the dictionary as data; the server matches it, and nothing here renders
// it into a statement. Every check runs before the first request, so a refused reload leaves the
// categories, places and flags as they were. A search that the dictionary answers with a failure (no
// match, too many, a server error) would otherwise leave the point without categories, since the
// request empties the ids and the columns' labels before it asks: the state is taken back then too.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "callframe.h"
#include "controlpoint_category_support.h"
#include "objects/adminpoint.h"
#include "objects/controlpoint.h"
#include "objects/displaycolumn.h"
#include "serveraccess/getinfo.h"
#include "session/apiresource.h"
#include "session/apitrace.h"
#include "session/session.h"

namespace {

using namespace lumo::categories;
using lumo::Refusal;

constexpr long kCategoryLimit = 8000;
constexpr std::int32_t kFeatureServerVersion = 60160000;
constexpr int kFeatureClientKind = 5;
constexpr int kCodeServerFailure = 1;
constexpr std::uint32_t kNumericDataType = 2;
constexpr long kTextDatabase = 8;
constexpr long kTextDatabaseThroughQueryEngine = 65544;

// Search kinds.
constexpr int kSearchValueList = 4; // the key is a comma-separated list of values
constexpr int kSearchAny = 28;      // exempt from the client-kind condition and the numeric key check

// The numeric key grammar.
constexpr std::size_t kMaxNumberLength = 100;
constexpr int kMaxSignificantDigits = 15;
constexpr long kMinExponent = -307;
constexpr long kMaxExponent = 308;
constexpr std::size_t kMaxValueBytes = 80; // one value of a value-list key

// The dictionary's search code of a search kind for match flag 1 and 2; -1 when the kind has none.
int SearchCode(int search, int nonmatch) {
    struct Row {
        int search;
        int match1;
        int match2;
    };
    constexpr Row kCodes[] = {{0, 1, 11}, {1, 2, 12}, {2, 4, 14}, {3, 3, 13}, {4, 5, 5}, {28, 0, 0}};
    for (const Row& row : kCodes) {
        if (row.search != search)
            continue;
        if (nonmatch == 1)
            return row.match1;
        if (nonmatch == 2)
            return row.match2;
        // The value lists and the open search need no match flag.
        return search == kSearchValueList || search == kSearchAny ? row.match1 : -1;
    }
    return -1;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Empty, or a sign followed only by digits and commas (a list of whole numbers; a lone sign passes).
bool IsNumberList(std::string_view key) {
    std::size_t at = !key.empty() && (key[0] == '+' || key[0] == '-') ? 1 : 0;
    for (; at < key.size(); ++at)
        if (!IsDigit(key[at]) && key[at] != ',')
            return false;
    return true;
}

// A decimal number: sign, digits, "." and digits (at most 15 digits in all, at least one), an
// exponent "E" or "e" with a sign and at least one digit whose value lies in -307..308; at most 100
// characters.
bool IsDecimalNumber(std::string_view key) {
    if (key.size() > kMaxNumberLength)
        return false;
    std::size_t at = 0;
    if (at < key.size() && (key[at] == '+' || key[at] == '-'))
        ++at;
    int digits = 0;
    for (; at < key.size() && IsDigit(key[at]); ++at)
        ++digits;
    if (at < key.size() && key[at] == '.')
        for (++at; at < key.size() && IsDigit(key[at]); ++at)
            ++digits;
    if (digits == 0 || digits > kMaxSignificantDigits)
        return false;
    if (at == key.size())
        return true;
    if (key[at] != 'E' && key[at] != 'e')
        return false;
    ++at;
    bool negative = false;
    if (at < key.size() && (key[at] == '+' || key[at] == '-'))
        negative = key[at++] == '-';
    if (at == key.size())
        return false;
    long exponent = 0;
    for (; at < key.size(); ++at) {
        if (!IsDigit(key[at]))
            return false;
        if (exponent <= kMaxExponent + 1) // past the range it stays out of it
            exponent = exponent * 10 + (key[at] - '0');
    }
    if (negative)
        exponent = -exponent;
    return exponent >= kMinExponent && exponent <= kMaxExponent;
}

// The values of a value-list key: the pieces between commas, empty ones skipped.
std::vector<std::string_view> ValuePieces(std::string_view key) {
    std::vector<std::string_view> pieces;
    while (!key.empty()) {
        const std::size_t comma = key.find(',');
        const std::string_view piece = key.substr(0, comma);
        if (!piece.empty())
            pieces.push_back(piece);
        key = comma == std::string_view::npos ? std::string_view() : key.substr(comma + 1);
    }
    return pieces;
}

LUMCString CatalogueText(CZovEdizSession* session, const char* id, const char* insert = "") {
    return CQDEDApiResource::LUMAPI_LoadString(session != nullptr ? session->GetCVT() : nullptr, id, insert, "");
}

CZovEdizException CatalogueRefusal(CZovEdizSession* session, int code, const char* id) {
    return CZovEdizException(CatalogueText(session, id), false, code);
}

// The implementation's whole category state, with the labels of every display column, kept while the
// dictionary is asked and put back when the search fails.
class KeptCategories {
public:
    explicit KeptCategories(CControlPoint& point) : point_(dynamic_cast<CQDELAdminPointObjectNew*>(&point)) {
        if (point_ == nullptr)
            return;
        point_->GetCategory(&flags_, &places_, &ids_, &kinds_, &master_);
        sortAuto_ = point_->GetSortAuto();
        CControlPoint::PtrList columns;
        point_->GetDispray(&columns, 0);
        for (int i = 0; i < columns.GetSize(); ++i) {
            auto* column = static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(i));
            labels_.push_back({column, column != nullptr ? column->GetLabel() : CControlPoint::TextList()});
        }
    }

    void PutBack() {
        if (point_ == nullptr)
            return;
        point_->SetCategory(flags_, places_, ids_, kinds_, master_);
        point_->SetSortAuto(sortAuto_);
        for (auto& [column, labels] : labels_)
            if (column != nullptr)
                column->SetLabel(labels);
    }

private:
    CQDELAdminPointObjectNew* point_;
    CControlPoint::WordList flags_;
    CControlPoint::IdList places_;
    CControlPoint::IdList ids_;
    CControlPoint::WordList kinds_;
    unsigned short master_ = 0;
    int sortAuto_ = 0;
    std::vector<std::pair<CQDELDisprayColObjectNew*, CControlPoint::TextList>> labels_;
};

} // namespace

// ---- The reload -----------------------------------------------------------------------------------------

// A freed point is never read for its session: the ungated call refuses it through the frame.
__attribute__((no_sanitize("vptr"))) void CControlPoint::ReloadCategory(int master, const char* key, int search,
                                                                        int nonmatch) {
    if (!lumo::IsLiveObject(this))
        return ReloadCategory_Internal(master, key, search, nonmatch, kCategoryLimit);
    lumo::Gated(GetSession(), lumo::OnServer::kWhenMessage,
                [&] { ReloadCategory_Internal(master, key, search, nonmatch, kCategoryLimit); });
}

__attribute__((no_sanitize("vptr"))) void CControlPoint::ReloadCategory(int master, const CString& key, int search,
                                                                        int nonmatch) {
    if (!lumo::IsLiveObject(this))
        return ReloadCategory_Internal(master, key, search, nonmatch);
    lumo::Gated(GetSession(), lumo::OnServer::kAsCaught,
                [&] { ReloadCategory_Internal(master, key, search, nonmatch); });
}

void CControlPoint::ReloadCategory_Internal(int master, const CString& key, int search, int nonmatch) {
    ReloadCategory_Internal(master, static_cast<const char*>(key), search, nonmatch, kCategoryLimit);
}

__attribute__((no_sanitize("vptr"))) void CControlPoint::ReloadCategory_Internal(int master, const char* key,
                                                                                 int search, int nonmatch,
                                                                                 long limit) {
    const std::string_view keyText = key != nullptr ? key : "";
    lumo::ApiFrame frame(this, lumo::kCpReloadCategory);
    frame.Enter("master:%d key:%s search:%d nonmatch:%d", master, key != nullptr ? key : "", search, nonmatch);
    frame.ClearServerMessage();
    CZovEdizSession* session = frame.Session();
    if (session == nullptr)
        throw Refusal(lumo::kCodeInvalidCall);
    const int code = SearchCode(search, nonmatch);
    if (code < 0)
        throw Refusal(kErrorParam);

    // 1. Types, and the searches a type is offered only by newer servers to clients of kind 5.
    const unsigned type = GetType();
    const bool featureSession =
        session->GetKestKind() == kFeatureClientKind && session->GetServerVersion() >= kFeatureServerVersion;
    if (WithoutCategories(type))
        throw Refusal(kErrorType);
    if ((type == 1 || type == 5) && search != kSearchAny && !featureSession)
        throw Refusal(kErrorType);
    if (search == kSearchValueList && type != 4 && (type == 12 || !featureSession))
        throw Refusal(kErrorType);

    // 2 and 3. Numeric categories: only the exact search, and a key that reads as numbers.
    const bool numeric = GetDataType() == kNumericDataType;
    if (numeric && !(type == 3 && master == 0) && search >= 1 && search <= 3)
        throw CatalogueRefusal(session, kErrorType, "LUM45060I");
    if (numeric && (type == 4 || (type == 3 && master == 1)) && search != kSearchAny &&
        !IsNumberList(keyText) && !IsDecimalNumber(keyText))
        throw CatalogueRefusal(session, kErrorType, "LUM45061I");

    // 4. The values of a value list.
    if (search == kSearchValueList) {
        const std::vector<std::string_view> pieces = ValuePieces(keyText);
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (pieces[i].size() > kMaxValueBytes) {
                frame.Error("KEST_ERROR_MAXCATE num = %d, errlabelLen = %d", static_cast<int>(i),
                            static_cast<int>(pieces[i].size()));
                throw Refusal(kErrorMaxCate);
            }
    }

    // 5 and 6. The column the search reads, and the searches a text database cannot do.
    CQDELDisprayColObjectNew* column = ChosenColumn(*this, master);
    if (column == nullptr)
        throw Refusal(kErrorType);
    if (type == 3 && (search == 1 || search == 3)) {
        const long database = GetDBType();
        if (database == kTextDatabase || database == kTextDatabaseThroughQueryEngine)
            throw Refusal(kErrorDatabase);
    }

    // 7 and 8. The search.
    KeptCategories kept(*this);
    ResetCateID();
    IdList order;
    PtrList labels;
    LUMCString searchKey{std::string(keyText)};
    const int result = GetCategoryInfo(limit, &order, &labels, 1, code, searchKey, column->GetId());
    switch (result) {
    case QDEL_RC_ERR:
        kept.PutBack();
        throw frame.ServerFailure(kCodeServerFailure);
    case QDEL_RC_MAXOVER:
        kept.PutBack();
        throw Refusal(kErrorOver8000);
    case QDEL_RC_ZERO:
        kept.PutBack();
        throw Refusal(kErrorZero);
    case QDEL_RC_ERR_PARAM:
        kept.PutBack();
        throw Refusal(lumo::kCodeInternalError);
    default:
        break;
    }

    // 9. The new categories are the user's order, all in the condition, on every page.
    if (type != 5)
        SetSortAuto(0);
    CopyToCond();
    CopyToAllPages(*this);
    frame.Exit("%s", "");
}

// ---- Free conditions ------------------------------------------------------------------------------------

namespace {

// The exception SetCondition raises for one its search raised: the server's message (when the failure
// came from the server) and the catalogue's wording of the code, with the caught code and flag.
CZovEdizException Explained(const CZovEdizException& caught, CControlPoint& point, CZovEdizSession* session,
                            const char* value) {
    LUMCString message;
    if (caught.IsOnServer()) {
        const char* server = session != nullptr ? session->GetServerMessage() : nullptr;
        message = LUMCString(server != nullptr ? server : "") + " : ";
    }
    switch (caught.GetReturnCode()) {
    case kErrorType:
        caught.GetErrorMessage(&message);
        break;
    case kErrorNonMatch: {
        const std::string_view text(value);
        const bool special = text == CatalogueText(session, "LUM45007I").bytes() ||
                             text == CatalogueText(session, "LUM45082I").bytes();
        message += CatalogueText(session, special ? "LUM45088I" : "LUM45080I", value);
        message += point.GetName();
        break;
    }
    case kErrorParam:
        message += CatalogueText(session, "LUM45068I");
        break;
    default:
        message += CatalogueText(session, "LUM45062I", std::to_string(caught.GetReturnCode()).c_str());
        break;
    }
    return CZovEdizException(message, caught.IsOnServer(), caught.GetReturnCode());
}

} // namespace

__attribute__((no_sanitize("vptr"))) void CControlPoint::SetCondition(const char* condition, int kind) {
    lumo::ApiFrame frame(this, lumo::kCpSetCondition);
    KestApiTrace(nullptr, this, KEST_TRACE_START_FUNCTION, lumo::kCpSetCondition, "CControlPoint::SetCondition ENTER",
                 "%s", "");
    frame.EnterOnce("cond=%s, kind=%d", condition != nullptr ? condition : "", kind);
    CZovEdizSession* session = frame.Session();
    if (condition == nullptr)
        throw Refusal(kErrorParam);
    const std::string_view value(condition);
    if (value.find(',') != std::string_view::npos && value.find_first_not_of(',') == std::string_view::npos) {
        if (session != nullptr && session->GetKestKind() == kFeatureClientKind)
            throw CatalogueRefusal(session, kErrorValue, "LUM45097I");
        throw Refusal(kErrorValue);
    }
    std::string conditions = m_strSetCondition.bytes();
    if (!conditions.empty())
        conditions += ',';
    conditions += value;

    if (session == nullptr || session->GetKestKind() != kFeatureClientKind)
        throw Refusal(kErrorMaxCate);
    const unsigned type = GetType();
    if (WithoutCategories(type))
        throw Refusal(kErrorType);
    if (type == 3 && kind != 0 && kind != 1)
        throw CatalogueRefusal(session, kErrorParam, "LUM45068I");
    const int master = type == 3 ? kind : 0;

    try {
        if (session->GetServerVersion() >= kFeatureServerVersion && type != 12)
            ReloadCategory(master, conditions.c_str(), kSearchValueList, 1);
        else if (CQDEIGetInfo().IsDataAllValue(GetViewPointId()) != 0)
            ReloadCategory(0, conditions.c_str(), kSearchValueList, 1);
        else
            ChangeCondition(LUMCString(condition), master, 3);
    } catch (const CZovEdizException& caught) {
        throw Explained(caught, *this, session, condition);
    }

    m_strSetCondition = LUMCString(std::move(conditions));
    m_arrSetCondition.Add(LUMCString(condition));
    frame.Exit("%s", "");
}
