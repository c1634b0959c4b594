// CZovEdizDoc::CanCreatePowerCube and GetCreatePowerCubeInfo: can the document become a cube, and
// what is its time dimension.
//
// Both read the active page's layout and options directly (no session needed for the layout), in
// the orders their reasons are listed in (doccube.h): CanCreatePowerCube is the short check, the
// information method the full one with the time dimension's index among the row heads, its type and
// the date format the cube shows it in. Only a time template needs the server (its kind when the
// dictionary type is not kept, and its categories); without a live session that part is refused as
// the document's frame refuses a call (code 1), and a refusal of the server answers 0. A document
// whose pages were all removed has no row head (8).
#include "doccube.h"

#include <string>
#include <vector>

#include "docmart.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "lumcmfc_convert.h"
#include "lumcsysc.h"
#include "mfc_types.h"
#include "objects/adminpoint.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "serveraccess/getinfo.h"
#include "session/session.h"

namespace {

using namespace lum_document;

constexpr unsigned short kCodeNameType = 3; // control point with a code and a name column
constexpr unsigned short kDisplayCodes = 1; // display entry showing the codes
constexpr std::uint32_t kWeekViewPoints[] = {72, 73};
constexpr unsigned short kFirstCharacterType = 6; // original data types 6 to 9: character data
constexpr unsigned short kLastCharacterType = 9;
constexpr unsigned short kCountForms[] = {0x105, 0x106, 0x107, 0x111}; // FREQ(*) and its kin
constexpr unsigned short kEnglishOnlyTimeBit = 0x20;
constexpr std::uint16_t kLanguageJapanese = 2;
constexpr int kQueryTypeCube = 2; // the query type that cannot make a cube

// What the checks read of the active page.
struct CubePage {
    CZovEdizDocPageNew* page = nullptr;
    CQDEPLayoutNew* layout = nullptr;
    std::vector<CQDELDisprayColObjectNew*> heads; // the row heads, in order
    std::vector<CQDELDataDetailObjectNew*> items; // the data area
    int showNoTransactionData = -1, displayCategoryAll = -1, each = -1, subTotal = -1, total = -1, pos = -1;

    explicit CubePage(CZovEdizDoc* doc) {
        page = doc->GetActiveDocument();
        if (page == nullptr)
            return;
        layout = page->GetLayoutObject();
        LUMCArray<void*, void*>* rows = layout->GetRowList()->GetDisplayPointArray();
        const int count = page->GetNumCol(COLTYPE_ROW);
        for (int i = 0; i < count && i < rows->GetSize(); ++i)
            heads.push_back(static_cast<CQDELDisprayColObjectNew*>(rows->GetAt(i)));
        for (void* item : *layout->GetDataList()->GetDataArray())
            if (item != nullptr)
                items.push_back(static_cast<CQDELDataDetailObjectNew*>(item));
        page->GetReportOptionRow(&showNoTransactionData, &displayCategoryAll, &each, &subTotal, &total, &pos);
    }

    static CQDELAdminPointObjectNew* PointOf(CQDELDisprayColObjectNew* head) {
        return head == nullptr ? nullptr : head->GetAdmitOb();
    }
    static bool IsTime(CQDELAdminPointObjectNew* point) {
        if (point == nullptr)
            return false;
        const unsigned long type = point->GetControlPointType();
        return type == kCubeTimePoint || type == kCubeTimeTemplate;
    }
    // (0, 1, 0), or with `english` its English form (0, 2, 0), the one with kEnglishOnlyTimeBit.
    bool DateFormatIsPlain(bool english = false) const {
        int first = -1, second = -1, third = -1;
        page->GetReportOptionDateFormat(&first, &second, &third);
        return first == 0 && second == (english ? 2 : 1) && third == 0;
    }
    // Titles of one axis as the result columns show them.
    std::vector<std::string> Titles(COLTYPE type) const {
        std::vector<std::string> titles;
        const int count = page->GetNumCol(type);
        for (int i = 0; i < count; ++i) {
            const char* text = nullptr;
            page->GetTextCol(type, i, &text);
            titles.emplace_back(text);
        }
        return titles;
    }
};

bool HasDuplicate(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i)
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (texts[i] == texts[j])
                return true;
    return false;
}

template <class T, std::size_t N> bool OneOf(T value, const T (&list)[N]) {
    for (const T& v : list)
        if (v == value)
            return true;
    return false;
}

// The checks of GetCreatePowerCubeInfo before the time dimension; kCubeOk when none applies, with
// the first time head's index and type stored.
int InfoChecks(CZovEdizDoc* doc, CubePage& cube, int* timeIndex, int* timeType) {
    if (doc->GetDocumentPageNumber() > 1)
        return kCubeSeveralPages;
    if (cube.page == nullptr)
        return kCubeNoRowHead; // every page was removed
    if (cube.page->GetQueryType() == kQueryTypeCube)
        return kCubeQueryType;
    if (cube.heads.empty())
        return kCubeNoRowHead;
    if (cube.page->GetNumCol(COLTYPE_COLUMN) > 0)
        return kCubeColumnHeads;
    if (cube.showNoTransactionData != 1)
        return kCubeShowNoTransactionData;
    LUMCArray<void*, void*>* points = cube.layout->GetRowList()->GetAdminPointArray();
    if (cube.subTotal == 0 || cube.total == 0)
        return kCubeTotals;
    if (cube.each == 0)
        for (void* point : *points)
            if (point != nullptr && static_cast<CQDELAdminPointObjectNew*>(point)->GetIsDispTotal() != 0)
                return kCubeTotals;
    int unclassified = -1;
    cube.page->GetReportOptionUnclassifiedValue(&unclassified);
    if (unclassified != 0)
        return kCubeUnclassifiedValue;
    for (void* entry : *cube.layout->GetRowList()->GetDisplayPointArray()) {
        auto* head = static_cast<CQDELDisprayColObjectNew*>(entry);
        CQDELAdminPointObjectNew* point = CubePage::PointOf(head);
        if (head != nullptr && head->GetType() == kDisplayCodes && point != nullptr &&
            point->GetType() == kCodeNameType)
            return kCubeCodeAndName;
    }
    for (void* point : *points)
        if (point != nullptr && static_cast<CQDELAdminPointObjectNew*>(point)->GetIsDispAsData() != 0)
            return kCubeShownAsData;
    for (CQDELDataDetailObjectNew* item : cube.items) {
        const unsigned short type = item->GetDataTypeOriginal();
        if (type >= kFirstCharacterType && type <= kLastCharacterType && !OneOf(item->GetForm(), kCountForms))
            return kCubeCharacterData;
        int accumulate = 0, ratio = 0, abc = 0;
        item->GetORForm(&accumulate, &ratio, &abc);
        if (abc != 0)
            return kCubeAbcForm;
    }
    std::vector<std::string> titles = cube.Titles(COLTYPE_ROW);
    const std::vector<std::string> data = cube.Titles(COLTYPE_DATA);
    titles.insert(titles.end(), data.begin(), data.end());
    if (HasDuplicate(titles))
        return kCubeEqualTitles;
    bool met = false;
    for (std::size_t i = 0; i < cube.heads.size(); ++i) {
        CQDELAdminPointObjectNew* point = CubePage::PointOf(cube.heads[i]);
        if (!CubePage::IsTime(point))
            continue;
        if (met)
            return kCubeSecondTimeHead;
        met = true;
        *timeIndex = static_cast<int>(i);
        *timeType = static_cast<int>(point->GetControlPointType());
    }
    return kCubeOk;
}

// The template kind: the dictionary type kept by the point, else the server's description of it.
bool TemplateKind(CZovEdizSession* session, CQDELAdminPointObjectNew* point, std::int32_t* kind) {
    if (point->GetDicType() != 0) {
        *kind = static_cast<std::int32_t>(point->GetDicType());
        return true;
    }
    LUMCString heading, comment, firstTime, secondTime, text1, schema, name2, name3, name4, name7, text5, lastText;
    std::int32_t code1 = 0, columnType = 0, code2 = 0, code3 = 0, number3 = 0, number4 = 0;
    if (CQDEIGetInfo().GetDetailAggInfo2(session->GetCVT(), session->GetRegMegPtr(), point->GetViewPointId(), &heading,
                                         &comment, &firstTime, &secondTime, &text1, &code1, &columnType, &code2,
                                         &schema, &name2, &name3, &name4, &name7, &code3, &number3, &text5, &number4,
                                         &lastText) == 0)
        return false;
    *kind = code2 == 1 || code2 == 2 ? code2 : code1;
    return true;
}

} // namespace

int CZovEdizDoc::CanCreatePowerCube() {
    if (GetDocumentPageNumber() > 1)
        return kCubeSeveralPages;
    CubePage cube(this);
    if (cube.page == nullptr)
        return kCubeNoRowHead;
    bool timeHead = false;
    for (CQDELDisprayColObjectNew* head : cube.heads) {
        CQDELAdminPointObjectNew* point = CubePage::PointOf(head);
        if (!CubePage::IsTime(point))
            continue;
        if (timeHead)
            return kCubeSecondTimeHead;
        timeHead = true;
        if (point->GetControlPointType() == kCubeTimePoint && OneOf(point->GetViewPointId(), kWeekViewPoints))
            return kCubeTimeUnit;
    }
    if (timeHead && !cube.DateFormatIsPlain())
        return kCubeDateFormat;
    if (cube.showNoTransactionData != 1)
        return kCubeShowNoTransactionData;
    if (cube.subTotal == 0 || cube.total == 0)
        return kCubeTotals;
    if (cube.heads.empty())
        return kCubeNoRowHead;
    if (HasDuplicate(cube.Titles(COLTYPE_ROW)) || HasDuplicate(cube.Titles(COLTYPE_DATA)))
        return kCubeEqualTitles;
    return kCubeOk;
}

int CZovEdizDoc::GetCreatePowerCubeInfo(int* result, int* timeIndex, int* timeType, LUMCString* dateFormat) {
    *result = kCubeOk;
    *timeIndex = -1;
    *timeType = kCubeNoTimeType;
    dateFormat->Empty();
    CubePage cube(this);
    *result = InfoChecks(this, cube, timeIndex, timeType);
    if (*result != kCubeOk || *timeIndex < 0)
        return 1;
    // The English-only bit comes only with the second choice 2, so an English client's format is
    // that form of the plain one; asking (0, 1, 0) and the bit together would refuse it always.
    CZovEdizSession* session = GetSession();
    std::uint32_t rc = 0;
    std::uint16_t language = 0;
    GetUseLanguageType(static_cast<PUMCVT*>(session != nullptr ? session->GetCVT() : nullptr), &rc, &language);
    const bool english = rc == 0 && language != kLanguageJapanese;
    if (!cube.DateFormatIsPlain(english) ||
        (english && (cube.layout->GetTimeDisplayType() & kEnglishOnlyTimeBit) == 0)) {
        *result = kCubeDateFormat;
        return 1;
    }
    CQDELAdminPointObjectNew* point = CubePage::PointOf(cube.heads[static_cast<std::size_t>(*timeIndex)]);
    std::string format;
    if (static_cast<unsigned long>(*timeType) == kCubeTimePoint) {
        if (!TimePointDateFormat(point->GetViewPointId(), &format))
            *result = kCubeTimeUnit;
        *dateFormat = LUMCString(format.c_str());
        return 1;
    }
    int templateFirst = -1, templateSecond = -1, templateThird = -1;
    cube.page->GetReportOptionDateTemplate(&templateFirst, &templateSecond, &templateThird);
    if (templateFirst != 0) {
        *result = kCubeDateTemplate;
        return 1;
    }
    session = LiveSessionOf(this);
    std::int32_t kind = 0;
    if (!TemplateKind(session, point, &kind))
        return 0;
    CQDEIGetInfo::NumberList ids;
    CQDEIGetInfo::StringList names;
    CQDEIGetInfo::TemplateKinds units;
    if (CQDEIGetInfo().GetCategoryTimeTemplate(session->GetCVT(), session->GetRegMegPtr(),
                                               static_cast<std::int32_t>(point->GetViewPointId()), kind, &ids, &names,
                                               &units) == 0)
        return 0;
    if (!TemplateDateFormat(units.data(), units.GetSize(), &format))
        *result = kCubeTimeUnit;
    *dateFormat = LUMCString(format.c_str());
    return 1;
}

bool CZovEdizDoc::GetCreatePowerCubeInfo(int* result, int* timeIndex, int* timeType, std::string* dateFormat) {
    LUMCString format;
    const int answer = GetCreatePowerCubeInfo(result, timeIndex, timeType, &format);
    *dateFormat = format.bytes();
    return answer != 0;
}

int CZovEdizDoc::GetCreatePowerCubeInfo(int* result, int* timeIndex, int* timeType, CString* dateFormat) {
    LUMCString format;
    const int answer = GetCreatePowerCubeInfo(result, timeIndex, timeType, &format);
    LumcToMfc(format, dateFormat);
    return answer;
}
