// The aggregation pass of one part, from the opening of the aggregation-information block to the
// categories of every head: key and aggregation kind, current month and day, hint, the heads with
// their field names and drill information, subtotals, IN and CASE options, the data items with their
// expressions, HAVING, previous-period comparisons, total texts and the head categories (with the
// take-over of a matching condition).
//
// The option word is read once into the pass and changed there (a document with a data item of
// database type 8 turns bit 0x10000 into 0x20, else 0x20000 into 0x2000) before anything reads it;
// the layout keeps its own word.
#include <cstring>
#include <string>

#include "aggpass_internal.h"
#include "document/document.h"
#include "objects/datadetailobject.h"
#include "objects/displaycolumn.h"
#include "objects/docpage.h"
#include "objects/groupingid.h"
#include "objects/timepoint.h"
#include "session/apiresource.h"
#include "session/apitrace.h"

namespace lumz {
namespace {

// The key kinds of SetKeyID.
constexpr int32_t kKeyCrossTable = 1;
// Setup falls back to this kind when neither the cross-table flag nor the list-bottom flag of the
// command is set.
constexpr int32_t kKeySummary = 3;
constexpr int32_t kKeyListBottom = 4;

// Option bits of the table style in the order the two codes test them, with the code each gives.
struct StyleBit {
    // Tested against the pass's own option word after ReadOptions has swapped the type-8 bits, so
    // a match here reflects the changed word and not the layout's.
    uint32_t bit;
    unsigned int fieldNameStyle;
    unsigned int codeStyle;
};
// The order decides, because ReadOptions stops at the first entry whose bit is set. An option word
// of 0x60 holds both 0x40 and 0x20 and gives field-name style 0 with code style 2, not 3 with 1.
// Moving an entry changes the codes sent for words with several style bits.
constexpr StyleBit kStyleBits[] = {{0x40, 0, 2}, {0x1000, 1, 5},  {0x2000, 2, 4}, {0x20, 3, 1},
                                   {0x80, 4, 3}, {0x10000, 5, 6}, {0x20000, 6, 7}};
// No style bit set: codes the server-access layer has no mapping for (the layout model always sets one).
constexpr unsigned int kNoFieldNameStyle = 7;
// SendHeadCategories lets a head take over a condition only with code style 2, so a word without a
// style bit rules the take-over out as well.
constexpr unsigned int kNoCodeStyle = 0;

// Data-item method words whose HAVING range counts rather than measures.
bool IsCountingForm(unsigned short form) {
    // A counting form has its range compared as a plain number whatever the item's own type: form
    // 0x105 on data type 8 goes out as CHARTYPE_NUMERIC, where a measuring form would give
    // CHARTYPE_DOUBLE. Data types 1 to 5 are numeric either way.
    return form == 0x105 || form == 0x106 || form == 0x107 || form == 0x111;
}
// SendHaving skips an item of this form even when its HAVING flag is set, but the item still uses
// up a number.
constexpr unsigned short kFormWithoutHaving = 0x11C;

// The pass's own message, for a step that fails before the server has a word in it.
constexpr char kRefusedStepMessage[] = "LUM45158I";

// Previous-period kinds 0..4 as the server numbers them.
unsigned long PreviousPeriodKind(int kind) {
    // The numbering is not a plain offset: kind 3 gives 4, but kind 4 gives 7. A kind outside 0 to
    // 4 gives 0 instead of reading past the table, and SendPreviousPeriods still sends that entry.
    static constexpr unsigned long kKinds[] = {1, 2, 3, 4, 7};
    return kind >= 0 && kind < 5 ? kKinds[kind] : 0;
}

// The unit of a time head by the layout's time display type: the first set bit of 0x2, 0x1, 0x4
// picks the column, the bits 0x10, 0x8 and 0x20 (the last from 60120000) the hundreds and tens.
bool TimeUnitOf(unsigned short display, int32_t version, unsigned long* unit) {
    // Unit is base plus column. Display 0x19 has 0x1, 0x8 and 0x10, so column 1 and base 110 give
    // 111; adding 0x20 makes it 121 on a server that knows the bit and leaves 111 on an older one.
    // With none of 0x2, 0x1 and 0x4 set the result is false and *unit stays as the caller had it.
    unsigned long column = 0;
    if ((display & 0x2) != 0)
        column = 0;
    else if ((display & 0x1) != 0)
        column = 1;
    else if ((display & 0x4) != 0)
        column = 2;
    else
        return false;
    unsigned long base = 0;
    const bool year = (display & 0x10) != 0;
    const bool half = (display & 0x8) != 0;
    // The 0x20 bit takes effect only together with 0x8; without 0x8 the base is 0 or 100 whether
    // or not it is set.
    const bool quarter = (display & 0x20) != 0 && version >= kVersionTimeUnitTable;
    if (year)
        base = half ? (quarter ? 120 : 110) : 100;
    else
        base = half ? (quarter ? 20 : 10) : 0;
    *unit = base + column;
    return true;
}

// The three words of a closing date that must agree before a head takes over a condition's period:
// the fiscal start month, start day and the fiscal-year flag (the tenth word).
bool SameFiscalYear(const DICCloseDateInfo& a, const DICCloseDateInfo& b) {
    // The structure is copied into twelve 16-bit words so that they can be compared by position
    // without reading it through a foreign pointer type. The assertion stops the build if its size
    // changes. The nine words not compared may differ and the dates still count as the same fiscal
    // year.
    uint16_t wa[12];
    uint16_t wb[12];
    static_assert(sizeof(wa) == sizeof(DICCloseDateInfo));
    std::memcpy(wa, &a, sizeof(wa));
    std::memcpy(wb, &b, sizeof(wb));
    return wa[0] == wb[0] && wa[1] == wb[1] && wa[9] == wb[9];
}

// Key, route and id must all agree. Two points with the same key that are reached over different
// routes are different groupings, and then a head does not take over the condition.
bool SameGroupingId(const QDEO_GroupingId& a, const QDEO_GroupingId& b) {
    return a.m_strKey == b.m_strKey && a.m_strRoute == b.m_strRoute && a.m_dwId == b.m_dwId;
}

// The list holds untyped pointers and the cast is not checked, so only a list filled with admin
// points may be passed.
CQDELAdminPointObjectNew* PointAt(const AggPass::PointerList& list, int i) {
    return static_cast<CQDELAdminPointObjectNew*>(list.GetAt(i));
}

} // namespace

// ---- The pass and its helpers ----------------------------------------------------------------------

AggPass::AggPass(CQDESAggCommand& command, int* status, CZovEdizDocPageNew* page, int index)
    : command(command), status(status), page(page), index(index) {}

// This and the two getters after it go through the session that Setup stores and tests for null,
// so none of them may be called before that.
void* AggPass::Cv() const {
    return session->GetCVT();
}
CQDEDRegisterMessage* AggPass::Messages() const {
    return session->GetRegMegPtr();
}
int32_t AggPass::Version() const {
    return session->GetServerVersion();
}

// Several failing paths can come here for one pass, so the flag is set before the request goes out
// and a second call sends nothing. The result of the request is ignored because the pass is
// already failing.
void AggPass::EndAggInfoOnce() {
    if (blockEnded)
        return;
    blockEnded = true;
    Command().EndAggInfo(Cv(), Messages());
}

// The result is false in every case, so a step can leave with a single return of this call and
// have the block ended on the way.
bool AggPass::Fail() {
    // Every failing step gives the pass's reason when the buffer is still empty, as the detail list's
    // pass does. A cancel and a time query's stop (the status word) are the caller's to tell of. The
    // reason goes in before the end of the block, which is not the failing step.
    if (execState != nullptr && execState->attention.load() == 0 && *status == 1)
        GiveReason();
    EndAggInfoOnce();
    return false;
}

// Called between requests: a cancel is noticed at the next check and not inside a request. The
// failure it then causes gives no reason of its own, since Fail stays silent while the attention
// word is set.
bool AggPass::AttentionClear() {
    if (execState->attention.load() == 0)
        return true;
    return Fail();
}

// The text is passed as an argument of a fixed format, so a percent sign in it is printed and not
// read as a format code.
void AggPass::Trace(const char* text) const {
    KestApiTrace(session, &command, KEST_TRACE_TRACE, 0, "", "%s", text);
}
// This writes the trace and gives the reason but does not end the block. The caller has to follow
// it with Fail, or call EndAggInfoOnce itself and return false.
void AggPass::TraceError(const char* text) const {
    KestApiTrace(session, &command, KEST_TRACE_ERROR, 0, "", "%s", text);
    GiveReason();
}
void AggPass::GiveReason() const {
    conditions::GiveReason(Cv(), Messages(), kRefusedStepMessage);
}

// All three must hold: at least one free condition, a session of kind 5 and a server new enough.
// When this is false, SendConditionPoints sends a time template with a blank period through the
// WHERE request instead of opening a free-condition block.
bool AggPass::FreeConditionsUsable(const TextList& conditions) const {
    return conditions.GetSize() != 0 && session->GetKestKind() == 5 && Version() >= kVersionFreeConditions;
}

// The date starts zeroed and only year, month and day are filled, each cut to 16 bits.
// SendHeadCategories relies on those three fields when it compares the record date of a head with
// that of a condition.
DICDateInfo AggPass::RecordDateOf(CControlPoint* point) {
    int year = 0;
    int month = 0;
    int day = 0;
    point->GetRecordDate(&year, &month, &day, 0);
    DICDateInfo date{};
    date.year = static_cast<uint16_t>(year);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
    return date;
}

DICCloseTimeInfo AggPass::CloseTimeOf(CControlPoint* point) {
    DICCloseTimeInfo time{};
    if (point->GetIsStartTimeSpecified())
        point->GetCloseTime(&time);
    else
        point->GetDefaultCloseTime(&time);
    return time;
}

// Points are compared by address, not by content. Position 0 stands for the first condition and
// also for a point that is not in the list, so the caller has to know that the point is listed.
int AggPass::ConditionPosition(CQDELAdminPointObjectNew* point) const {
    for (size_t i = 0; i < conditionPoints.size(); ++i)
        if (conditionPoints[i] == point)
            return static_cast<int>(i);
    return 0;
}

// Keeps the categories whose selection word is 1 and marks each with kind 1. Ids 7, 8, 9 with
// words 1, 0, 1 give 7 and 9 with kinds 1, 1. The results are appended, so the output lists should
// arrive empty, and the walk ends with the shorter of the ids and the words.
void AggPass::SelectedCategories(const IdList& ids, const PointerList& objects, const WordList& selected,
                                 IdList* outIds, PointerList* outObjects, NumberList* outKinds) {
    for (int i = 0; i < selected.GetSize() && i < ids.GetSize(); ++i) {
        if (selected.GetAt(i) != 1)
            continue;
        outIds->Add(ids.GetAt(i));
        // A short object list is filled up with null so that the three output lists keep the same
        // length and index.
        outObjects->Add(i < objects.GetSize() ? objects.GetAt(i) : nullptr);
        outKinds->Add(1);
    }
}

bool AggPass::RunHeadsAndConditions() {
    if (!Setup())
        return false;
    // Has to run before the next two readers of its flag: SendAggregationKind leaves the
    // huge-master option unread when it is set, and ReadOptions changes the option word by it.
    FindDatabaseType8();
    if (!SendAggregationKind() || !SendCurrentMonthAndDay() || !SendHint())
        return false;
    // The four readers build on each other: FindHeads needs the points, places and routes as well
    // as the total kinds that ReadOptions derives, and SendFieldNames needs the heads and the
    // field-name style.
    ReadAdminPoints();
    ReadDisplayColumns();
    ReadOptions();
    FindHeads();
    if (!SendFieldNames())
        return false;
    CollectDrillInformation();
    // The chain stops at the first step that returns false. The order matters: SendHeadCategories
    // marks the conditions its heads have taken over and reads the all-AND flag, and
    // SendConditionPoints uses both. Run the other way round, a condition could reach the server
    // twice.
    return SendSubTotals() && SendInAndCaseOptions() && ReadDataItems() && SendHaving() && SendPreviousPeriods() &&
           SendTotalTexts() && SendHeadCategories() && SendConditionPoints() && SendTimeSpans() &&
           SendDataConditions() && SendOrConditions() && SendAndOrList();
}

// ---- Phase 0: setup ------------------------------------------------------------------------------

bool AggPass::Setup() {
    // No block is open yet, so the early exits return false directly; Fail would end a block that
    // was never begun. The index must lie between 0 and one less than the number of parent tables.
    session = command.GetSession();
    if (session == nullptr || page == nullptr || status == nullptr || index < 0 ||
        index >= command.m_parenttables.GetSize())
        return false;
    partTable = command.m_parenttables.GetAt(index);
    layout = page->GetLayoutObject();
    document = page->GetDocumentPtr();
    execState = session->GetExecStatePtr();

    TextList hintTables;
    TextList hints;
    layout->GetHintSentence(&hintTables, &hints);
    // The two lists are paired by index and walked to the shorter one. The first entry for this
    // part wins, so a later hint for the same table is ignored.
    for (int i = 0; i < hintTables.GetSize() && i < hints.GetSize(); ++i) {
        if (hintTables.GetAt(i) == partTable) {
            hintText = LUMCString("/*+") + hints.GetAt(i) + "*/";
            hasHint = true;
            break;
        }
    }
    if (execState->attention.load() != 0)
        return false;
    // These counters belong to the command and outlive the pass. FindHeads raises the column and
    // row counts by one for each head, so without the reset a repeated pass would add to the old
    // counts.
    command.m_colheadlevels = 0;
    command.m_rowheadlevels = 0;
    command.m_lumlflevels = 0;
    command.m_sidefields = 0;

    // A block the server would not open has nothing to end; the server's word, or the pass's.
    if (Command().BeginAggInfo(Cv(), Messages()) == 0) {
        GiveReason();
        return false;
    }
    // Set only after the server has opened the block and before the cancel check, so a cancel at
    // this point still leaves the command knowing that it holds a block.
    command.m_agginfo = 1;
    // The block stays held for the object to release; only the requests on it stop here.
    if (execState->attention.load() != 0)
        return false;

    // The cross-table flag is tested first: a command with both flags set goes out with key kind
    // 1, not 4.
    const int32_t kind = command.m_crosstable != 0   ? kKeyCrossTable
                         : command.m_listbottom != 0 ? kKeyListBottom
                                                     : kKeySummary;
    if (Command().SetKeyID(Cv(), Messages(), static_cast<int32_t>(command.GetKeyId()), kind) == 0)
        return Fail();
    return AttentionClear();
}

// ---- Phase 1: a data item of database type 8 on any page -----------------------------------------

void AggPass::FindDatabaseType8() {
    if (document == nullptr)
        return;
    // The search covers the pages of the whole document, not just the pass's own, and stops at the
    // first hit. One such item on another page is enough to change the options of this part.
    PointerList pages;
    document->GetDocumentPageArray(&pages);
    for (void* p : pages) {
        CQDEPDataListNew* list = static_cast<CZovEdizDocPageNew*>(p)->GetLayoutObject()->GetDataList();
        for (void* item : *list->GetDataArray()) {
            if (item != nullptr && static_cast<CQDELDataDetailObjectNew*>(item)->GetDBType() == 8) {
                hasType8 = true;
                return;
            }
        }
    }
}

// ---- Phase 2: aggregation kind -------------------------------------------------------------------

bool AggPass::SendAggregationKind() {
    // An older server does not get this request, and leaving it out counts as success.
    if (Version() < kVersionAggKind)
        return true;
    int first = 0;
    int second = 0;
    int hugeMaster = 1;
    // Both option values are turned round when sent: 0 becomes 1 and anything else 0. With a
    // type-8 item the layout is not asked, both values stay 0 and the server gets 1 and 1.
    if (!hasType8) {
        layout->GetHugeMasterOption(&first, &second);
        hugeMaster = first == 0 ? 1 : 0;
    }
    // Only whether there is more than one parent table is sent: one table gives 0, two or more
    // give 1.
    TextList parents;
    layout->GetPatblid(&parents);
    // A refused kind leaves the block unended, as a refused open does, and its reason as every step.
    if (Command().SetAggKind(Cv(), Messages(), second == 0 ? 1 : 0, hugeMaster, parents.GetSize() > 1 ? 1 : 0) != 0)
        return true;
    GiveReason();
    return false;
}

// ---- Phase 3: current month and day --------------------------------------------------------------

bool AggPass::SendCurrentMonthAndDay() {
    // Only kind 2 with non-zero parts is sent; an incomplete month or day is left out and is no
    // failure. The two requests do not depend on each other, so both, one or none may go out.
    int kind = 0;
    long year = 0;
    long month = 0;
    long day = 0;
    layout->GetTogetsu(&kind, &year, &month);
    if (kind == 2 && year != 0 && month != 0 &&
        Command().SetCurrentTime(Cv(), Messages(), static_cast<int32_t>(year), static_cast<int32_t>(month)) == 0)
        return Fail();
    layout->GetTojitsu(&kind, &year, &month, &day);
    if (kind == 2 && year != 0 && month != 0 && day != 0 &&
        Command().SetCurrentDate(Cv(), Messages(), static_cast<int32_t>(year), static_cast<int32_t>(month),
                                 static_cast<int32_t>(day)) == 0)
        return Fail();
    return true;
}

// ---- Phase 4: hint -------------------------------------------------------------------------------

bool AggPass::SendHint() {
    if (hasHint && Version() >= kVersionHint) {
        // The text is held in a local string because the request gets a pointer into it, which has
        // to stay valid during the call. The length sent counts bytes without the closing null.
        const std::string text = hintText.bytes();
        if (Command().MakeHint(Cv(), Messages(), static_cast<int32_t>(text.size()), text.c_str()) == 0)
            return Fail();
    }
    return AttentionClear();
}

// ---- Phases 5 and 6: admin points and display columns ----------------------------------------------

void AggPass::ReadAdminPoints() {
    // Points and places come as parallel lists, and one route is added for each point in the same
    // order. FindHeads, SendSubTotals and SendInAndCaseOptions read all three with one index, so
    // none of them may be filtered or sorted alone.
    layout->GetAllAdmitID(&points, &places);
    for (int i = 0; i < points.GetSize(); ++i) {
        LUMCString route;
        layout->GetRoute(PointAt(points, i), partTable, places.GetAt(i), &route);
        routes.Add(route);
    }
}

void AggPass::ReadDisplayColumns() {
    layout->GetAllDisplayID(&columns, &columnKinds, &columnPlaces);
    for (void* c : columns) {
        auto* column = static_cast<CQDELDisprayColObjectNew*>(c);
        CQDELAdminPointObjectNew* owner = column->GetAdmitOb();
        columnIds.Add(column->GetId());
        // A column without an owning point gets id 0 so that the list keeps one entry for each
        // display column.
        columnViewIds.Add(owner != nullptr ? owner->GetViewPointId() : 0);
        columnHeads.Add(column->GetHead());
    }
}

// ---- Phase 7: options ----------------------------------------------------------------------------

void AggPass::ReadOptions() {
    option = static_cast<uint32_t>(layout->GetOptionInf());
    option2 = layout->GetOptionInf2();
    // The first matching bit wins for both totals. The values 1 for rows and 3 for columns are the
    // ones SendHeadCategories takes as no total when it decides about a take-over.
    rowTotalKind = (option & 0x2) != 0 ? 0 : (option2 & 0x80) != 0 ? 4 : 1;
    columnTotalKind = (option & 0x100) != 0 ? 2 : (option2 & 0x2) != 0 ? 5 : 3;
    // At most one swap is made, with 0x10000 going first. The word 0x30000 becomes 0x20020, and
    // the style table then finds 0x20 before 0x20000, giving field-name style 3 and code style 1.
    // The swap has to come before the table is searched.
    if (hasType8) {
        if ((option & 0x10000) != 0)
            option = (option & ~0x10000u) | 0x20u;
        else if ((option & 0x20000) != 0)
            option = (option & ~0x20000u) | 0x2000u;
    }
    // The same bit heads the style table, so whenever this flag is set the code style is 2.
    unmatched = (option & 0x40) != 0;
    fieldNameStyle = kNoFieldNameStyle;
    codeStyle = kNoCodeStyle;
    for (const StyleBit& s : kStyleBits) {
        if ((option & s.bit) != 0) {
            fieldNameStyle = s.fieldNameStyle;
            codeStyle = s.codeStyle;
            break;
        }
    }
}

// ---- Phase 8: heads ------------------------------------------------------------------------------

void AggPass::FindHeads() {
    // Column and row entries together give room for the record date of each head. The dates start
    // zeroed, so a head without a record date has a blank one at its index.
    const int entries = layout->GetColumnList()->GetCount() + layout->GetRowList()->GetCount();
    headRecordDates.assign(static_cast<size_t>(entries), DICDateInfo{});
    for (int i = 0; i < points.GetSize(); ++i) {
        CQDELAdminPointObjectNew* point = PointAt(points, i);
        const unsigned int place = places.GetAt(i);
        pointViewIds.Add(point->GetViewPointId());
        // A condition point never becomes a head. Points and routes are added together, so one
        // index serves both lists and later the consumed flags too.
        if (place == kPlaceCondition) {
            conditionPoints.push_back(point);
            conditionRoutes.Add(routes.GetAt(i));
            continue;
        }
        // Column points become heads only in a cross table; in other tables they are passed over
        // here and get no field name and no category request.
        if (place != kPlaceRow && !(place == kPlaceColumn && command.m_crosstable != 0))
            continue;
        heads.push_back(point);
        headPlaces.Add(place);
        unsigned long key1 = 0;
        unsigned long key2 = 0;
        // When the sort information cannot be read, both keys are set to 0 so that nothing half
        // read reaches the server.
        if (layout->GetSortInf(point, &key1, &key2) == 0)
            key1 = key2 = 0;
        headSortKeys1.Add(key1);
        headSortKeys2.Add(key2);
        headRoutes.Add(routes.GetAt(i));
        if (place == kPlaceColumn) {
            headTotalKinds.Add(columnTotalKind);
            ++command.m_colheadlevels;
        } else {
            headTotalKinds.Add(rowTotalKind);
            ++command.m_rowheadlevels;
        }
        if (point->GetIsRecordDate() != 0) {
            headRecordDateFlags.Add(1);
            // Each head adds exactly one flag, so the last index of the flag list is the index of
            // this head. The size test keeps the date from being written past the entries reserved
            // above.
            const size_t at = static_cast<size_t>(headRecordDateFlags.GetUpperBound());
            if (at < headRecordDates.size())
                headRecordDates[at] = RecordDateOf(point);
        } else {
            headRecordDateFlags.Add(0);
        }
    }
    // Done after the loop, when the number of conditions is known. SendHeadCategories sets a flag
    // when a head takes the condition over, and SendConditionPoints sends only those still false.
    consumed.assign(conditionPoints.size(), false);
}

// ---- Phase 9: field names ------------------------------------------------------------------------

bool AggPass::SendFieldNames() {
    for (CQDELAdminPointObjectNew* head : heads) {
        headViewIds.Add(head->GetViewPointId());
        headFixed.Add(static_cast<unsigned int>(head->IsFixedItem()));
    }
    // This points into the vector, so the vector must not be resized or cleared until the request
    // has returned.
    const DICDateInfo* dates = headRecordDates.empty() ? nullptr : headRecordDates.data();
    const std::string table = partTable.bytes();
    int result = 0;
    if (Version() < kVersionFieldNameEx) {
        result = Command().GetFieldName(Cv(), Messages(), headViewIds, table.c_str(), headSortKeys1, headSortKeys2,
                                        headTotalKinds, 1, fieldNameStyle, 1, headRoutes, headRecordDateFlags, dates,
                                        &fieldNames, &drillFields, &drillLevels);
    } else {
        // Column positions count on from the column heads of the earlier pages and the row heads here.
        unsigned int column = 1;
        // Example: on the second page, with 2 column points on the first page and 3 row points
        // here, the position starts at 1, grows to 3 and then to 6. The first column head gets 6
        // and the next 7, while the row heads count from 1.
        if (document != nullptr) {
            PointerList pages;
            document->GetDocumentPageArray(&pages);
            for (int i = 0; i < pages.GetSize() && i < command.GetPageIndex(); ++i) {
                PointerList viewPoints;
                static_cast<CZovEdizDocPageNew*>(pages.GetAt(i))
                    ->GetLayoutObject()
                    ->GetColumnList()
                    ->GetViewPoint(&viewPoints);
                column += static_cast<unsigned int>(viewPoints.GetSize());
            }
        }
        PointerList rowViewPoints;
        layout->GetRowList()->GetViewPoint(&rowViewPoints);
        column += static_cast<unsigned int>(rowViewPoints.GetSize());
        unsigned int row = 1;
        IdList axes;
        NumberList positions;
        for (int i = 0; i < headPlaces.GetSize(); ++i) {
            // The axis is 1 for a row head and 2 for a column head; FindHeads lets no other place
            // into this list. Axes and positions get one entry for each head, in head order.
            if (headPlaces.GetAt(i) == kPlaceRow) {
                axes.Add(1);
                positions.Add(row++);
            } else {
                axes.Add(2);
                positions.Add(column++);
            }
        }
        result = Command().GetFieldNameEx(Cv(), Messages(), headViewIds, table.c_str(), headSortKeys1, headSortKeys2,
                                          headTotalKinds, 1, fieldNameStyle, 1, headRoutes, headRecordDateFlags, dates,
                                          axes, positions, &fieldNames, &drillFields, &drillLevels);
    }
    headRecordDates.clear();
    // Every later phase reads the three lists by head: a short answer is no answer.
    if (result == 0 || fieldNames.GetSize() != static_cast<int>(heads.size()) ||
        drillFields.GetSize() != fieldNames.GetSize() || drillLevels.GetSize() != fieldNames.GetSize())
        return Fail();
    return AttentionClear();
}

// ---- Phase 10: drill information -----------------------------------------------------------------

void AggPass::CollectDrillInformation() {
    // The lists belong to the command and are only appended to below, so they are emptied first;
    // otherwise a repeated pass would double them.
    command.m_coldrillfields.RemoveAll();
    command.m_coldrilllevels.RemoveAll();
    command.m_rowdrillfields.RemoveAll();
    command.m_rowdrilllevels.RemoveAll();
    command.m_colheadnames.RemoveAll();
    command.m_colpaths.RemoveAll();
    command.m_rowpaths.RemoveAll();
    // The outer loop runs over the display columns, so the command's lists follow the display
    // order and not the head order. A head with two display columns appears twice, and a column
    // whose owner is no head adds nothing.
    for (int c = 0; c < columns.GetSize(); ++c) {
        CQDELAdminPointObjectNew* owner = static_cast<CQDELDisprayColObjectNew*>(columns.GetAt(c))->GetAdmitOb();
        for (size_t h = 0; h < heads.size(); ++h) {
            if (heads[h] != owner)
                continue;
            const int i = static_cast<int>(h);
            if (headPlaces.GetAt(i) == kPlaceColumn) {
                command.m_coldrillfields.Add(drillFields.GetAt(i));
                command.m_coldrilllevels.Add(drillLevels.GetAt(i));
                // Only column heads hand on a display name; row heads pass just their field, level
                // and path.
                command.m_colheadnames.Add(columnHeads.GetAt(c));
                command.m_colpaths.Add(headRoutes.GetAt(i));
            } else {
                command.m_rowdrillfields.Add(drillFields.GetAt(i));
                command.m_rowdrilllevels.Add(drillLevels.GetAt(i));
                command.m_rowpaths.Add(headRoutes.GetAt(i));
            }
        }
    }
}

// ---- Phases 11 and 12: subtotals, IN and CASE ------------------------------------------------------

bool AggPass::SendSubTotals() {
    if (Version() < kVersionAggKind)
        return true;
    IdList ids;
    TextList texts;
    NumberList kinds;
    for (int i = 0; i < points.GetSize(); ++i) {
        const unsigned int place = places.GetAt(i);
        // Columns take part by bit 0x1 of the second option word and only in a cross table, rows
        // by bit 0x20 in any table. When no point qualifies, the request still goes out with empty
        // lists.
        const bool takesPart = (place == kPlaceColumn && (option2 & 0x1) != 0 && command.m_crosstable != 0) ||
                               (place == kPlaceRow && (option2 & 0x20) != 0);
        if (!takesPart)
            continue;
        CQDELAdminPointObjectNew* point = PointAt(points, i);
        ids.Add(point->GetViewPointId());
        texts.Add(routes.GetAt(i));
        // Code 1 stands for a point that displays its total and 2 for one that does not.
        kinds.Add(point->GetIsDispTotal() != 0 ? 1 : 2);
    }
    if (Command().SetSubTotalInfo(Cv(), Messages(), ids, texts, kinds) == 0)
        return Fail();
    return true;
}

bool AggPass::SendInAndCaseOptions() {
    if (Version() < kVersionFieldNameEx)
        return true;
    IdList inIds, caseIds;
    TextList inRoutes, caseRoutes;
    NumberList inCodes, caseCodes;
    for (int i = 0; i < points.GetSize(); ++i) {
        const unsigned int place = places.GetAt(i);
        if (place != kPlaceRow && !(place == kPlaceColumn && command.m_crosstable != 0))
            continue;
        CQDELAdminPointObjectNew* point = PointAt(points, i);
        // Types 1 to 3 go into the IN lists and 4 to 6 into the CASE lists; a point of any other
        // type is left out of both.
        const unsigned long type = point->GetControlPointType();
        if (type >= 1 && type <= 3) {
            inIds.Add(point->GetViewPointId());
            inRoutes.Add(routes.GetAt(i));
            inCodes.Add(point->GetWhereInCondType() == 0 ? 1 : 0);
        } else if (type >= 4 && type <= 6) {
            caseIds.Add(point->GetViewPointId());
            caseRoutes.Add(routes.GetAt(i));
            // Type 4 sends 1 when its base case type is 1 and otherwise 0. Types 5 and 6 send 2
            // when the case is not used and 0 when it is.
            if (type == 4)
                caseCodes.Add(point->GetBaseCaseType() == 1 ? 1 : 0);
            else
                caseCodes.Add(point->GetIsUseCase() == 0 ? 2 : 0);
        }
    }
    // Both requests go out before either result is looked at, so a refused IN option does not keep
    // the CASE option from being sent. One failure then covers both.
    const int in = Command().SetInOption(Cv(), Messages(), inIds, inRoutes, inCodes);
    const int cases = Command().SetCaseOption(Cv(), Messages(), caseIds, caseRoutes, caseCodes);
    if (in == 0 || cases == 0)
        return Fail();
    return true;
}

// ---- Phase 13: data items ------------------------------------------------------------------------

bool AggPass::ReadDataItems() {
    const int count = layout->GetDataList()->GetCount();
    // The layout writes the dates through a plain pointer, so the room for all items is made
    // before the call. The number of ids is checked afterwards because the loops below read the
    // parallel lists up to that count.
    itemRecordDates.assign(static_cast<size_t>(count), DICDateInfo{});
    if (layout->GetAllDataID(
            &itemIds, &itemMethods, &itemAccuracy3, &itemAccuracy2, &itemAccuracy1, &itemTables, &itemParents,
            &itemPaths, &itemRecordDateFlags, itemRecordDates.empty() ? nullptr : itemRecordDates.data(), count,
            &itemOrForm1, &itemOrForm2, &itemOrForm3, &itemAverageDiff, &itemRankKinds, &itemRankDivides,
            &itemPrevFlags, &itemPrev1, &itemPrev2, &itemPrev3, &itemPrev4, &itemFurther, &itemSortKinds,
            &itemSortValues1, &itemSortValues2, &itemDetailSorts, &itemIntoModes) == 0 ||
        itemIds.GetSize() != count)
        return Fail();

    // These flags are gathered in a loop of their own because the next loop needs the rank flag
    // for each item, including those that stand before the item that sets it.
    for (int i = 0; i < count; ++i) {
        if (itemParents.GetAt(i) != partTable)
            continue;
        hasOrForm3 = hasOrForm3 || itemOrForm3.GetAt(i) != 0;
        hasDetailSort1 = hasDetailSort1 || itemDetailSorts.GetAt(i) == 1;
        hasSorting = hasSorting || itemSortKinds.GetAt(i) != 1;
    }
    const bool olderServer = Version() < kVersionFieldNameEx;
    // Each path through this loop adds exactly one sort flag, also for items of other parts, so
    // that the flags keep the index of the items.
    for (int i = 0; i < count; ++i) {
        if (itemParents.GetAt(i) != partTable) {
            itemSortFlags.Add(0);
            continue;
        }
        // A previous-period item alone asks for post-aggregation only; one of the other forms
        // turns on the analysis as well. Sort kind 1 counts as no sorting.
        const bool previous = itemPrevFlags.GetAt(i) == 1;
        const bool other = itemOrForm1.GetAt(i) != 0 || itemOrForm2.GetAt(i) != 0 || itemSortKinds.GetAt(i) != 1 ||
                           itemOrForm3.GetAt(i) != 0 || itemAverageDiff.GetAt(i) == 1 || itemRankKinds.GetAt(i) != 0;
        if (!previous && !other) {
            itemSortFlags.Add(0);
            continue;
        }
        postAggregation = 1;
        if (other)
            analysis = 1;
        // One rank item on the part sends all its post-aggregation items down this branch on an
        // older server. Their sort kinds are then not looked at, and only the rank items get a
        // sort flag.
        if (hasOrForm3 && olderServer) {
            // Older servers know a rank analysis only as a ratio of both kinds.
            if (itemOrForm3.GetAt(i) != 0) {
                itemOrForm1.SetAt(i, 1);
                itemOrForm2.SetAt(i, 1);
                itemSortFlags.Add(1);
            } else {
                itemSortFlags.Add(0);
            }
            continue;
        }
        const unsigned short kind = itemSortKinds.GetAt(i);
        // Kind 2 gives sort order 1 and kind 4 gives 0. The order and the two keys belong to the
        // pass and not to the item, so the last item of either kind sets them.
        if (kind == 2 || kind == 4) {
            itemSortFlags.Add(1);
            sortOrder = kind == 2 ? 1 : 0;
            sortKey1 = itemSortValues1.GetAt(i);
            sortKey2 = itemSortValues2.GetAt(i);
        } else {
            itemSortFlags.Add(0);
        }
    }
    for (int i = 0; i < count; ++i)
        itemInTable.Add(itemParents.GetAt(i) == partTable ? 1 : 0);

    command.m_datapaths.RemoveAll();
    // With no data items there are no expressions to fetch, and the date vector would have no
    // element to point to.
    if (count > 0) {
        const std::string table = partTable.bytes();
        if (Command().GetExpressionEx(Cv(), Messages(), table.c_str(), itemIds, itemTables, itemPaths, itemInTable,
                                      itemRecordDateFlags, itemRecordDates.data(), &expressions) == 0)
            return Fail();
    }
    for (int i = 0; i < count; ++i)
        command.m_datapaths.Add(itemPaths.GetAt(i) + "." + itemIds.GetAt(i));
    // The dates have served the expression request; any pointer taken into the vector is invalid
    // from here on.
    itemRecordDates.clear();
    return AttentionClear();
}

// ---- Phase 14: HAVING (cross table only) -----------------------------------------------------------

bool AggPass::SendHaving() {
    if (command.m_crosstable == 0)
        return true;
    CQDESHaving having;
    // Numbers start at 1 within the part. If only its third item has a HAVING condition, that
    // condition is sent with number 3, and items of other parts do not shift it.
    int number = 0;
    for (void* entry : *layout->GetDataList()->GetDataArray()) {
        auto* item = static_cast<CQDELDataDetailObjectNew*>(entry);
        if (item == nullptr)
            continue;
        LUMCString parent;
        item->GetPTID(&parent);
        if (parent != partTable)
            continue;
        ++number; // every item of the part counts, whether it takes part or not
        const unsigned short form = item->GetForm();
        if (item->GetIsHaving() == 0 || form == kFormWithoutHaving)
            continue;
        int notNull = 0, range = 0, list = 0, orNull = 0, off = 0;
        item->GetConditionTypeHaving(&notNull, &range, &list, &orNull, &off);
        if (off != 0)
            continue;
        unsigned short listKind = 0;
        PointerList values;
        item->GetDataDetailHaving(&listKind, &values);
        unsigned short unused = 0, op1 = 0, op2 = 0;
        LUMCString from, to;
        item->GetDataDetailHaving(unused, from, op1, to, op2);

        const bool counting = IsCountingForm(form);
        const unsigned short dataType = item->GetDataTypeOriginal();
        // The type stays -1 when the data type is outside 1 to 9. That matters only if the item
        // has a range; a pure list or null condition is still sent.
        int type = -1;
        if (dataType >= 1 && dataType <= 5)
            type = CHARTYPE_NUMERIC;
        else if (dataType == 6 || dataType == 7)
            type = counting ? CHARTYPE_NUMERIC : CHARTYPE_SINGLE;
        else if (dataType == 8 || dataType == 9)
            type = counting ? CHARTYPE_NUMERIC : CHARTYPE_DOUBLE;
        // List kind 4 includes the listed values and 8 excludes them. Any other kind gives -1,
        // which stops the pass if the item has a list.
        const int include = listKind == 4 ? 1 : listKind == 8 ? 0 : -1;

        // Starts as success so that an item with no null test, range or list passes without adding
        // anything.
        int made = 1;
        // The not-null condition is tested first and goes alone: a range or list set on the same
        // item is not sent with it. The second argument is 0 for not null and 1 for null only.
        if (notNull != 0) {
            made = having.SetInfo(number, 0);
        } else if (range == 0 && list == 0) {
            if (orNull != 0)
                made = having.SetInfo(number, 1);
        } else if ((list != 0 && include < 0) || (range != 0 && type < 0)) {
            // Values only a damaged document holds: no condition of a guessed meaning is sent, and
            // none is dropped.
            made = 0;
        } else if (range == 0) {
            made = having.SetInfo(number, include, values, orNull);
        } else if (list == 0) {
            made = having.SetInfo(number, static_cast<CHARTYPE>(type), from, op1, to, op2, orNull);
        } else {
            made = having.SetInfo(number, include, values, static_cast<CHARTYPE>(type), from, op1, to, op2, orNull);
        }
        if (made == 0) {
            TraceError("ERROR at SetCommand()");
            return Fail();
        }
    }
    // A size of 0 means that no item added a condition, and then no request is needed.
    const uint32_t size = having.GetInfoSize();
    if (size == 0)
        return true;
    // MakeInfo is given no length, so the block must have exactly the size just reported, and no
    // condition may be added between the two calls.
    std::vector<char> block(size);
    having.MakeInfo(block.data());
    if (Command().MakeHavingCond(Cv(), Messages(), static_cast<int32_t>(size), block.data()) == 0)
        return Fail();
    return true;
}

// ---- Phase 15: previous-period comparisons (cross table only) ---------------------------------------

bool AggPass::SendPreviousPeriods() {
    if (command.m_crosstable == 0)
        return true;
    IdList ids;
    IdList kinds;
    // Items are taken from the whole data list, whatever part they belong to.
    for (void* entry : *layout->GetDataList()->GetDataArray()) {
        auto* item = static_cast<CQDELDataDetailObjectNew*>(entry);
        if (item == nullptr || item->GetIsCompPrev() == 0)
            continue;
        int kind = 0, id = 0, x = 0, y = 0;
        item->GetPrevAggInfo(&kind, &id, &x, &y);
        // The id passes through 32 bits before it is widened. Where unsigned long has 64 bits, an
        // id of -1 becomes 4294967295 and not a value with all 64 bits set.
        ids.Add(static_cast<unsigned long>(static_cast<uint32_t>(id)));
        kinds.Add(PreviousPeriodKind(kind));
    }
    if (ids.GetSize() != 0 && Command().SetDateAggInfo(Cv(), Messages(), ids, kinds) == 0)
        return Fail();
    return true;
}

// ---- Phase 16: total texts -----------------------------------------------------------------------

bool AggPass::SendTotalTexts() {
    // Both texts are kept in the pass because SendHeadCategoryRequest sends them again with the
    // master and category requests of the single heads.
    totalText = CQDEDApiResource::LUMAPI_LoadString(Cv(), "LUM45007I", "", "");
    subTotalText = CQDEDApiResource::LUMAPI_LoadString(Cv(), "LUM45006I", "", "");
    if (!heads.empty()) {
        const std::string total = totalText.bytes();
        const std::string subtotal = subTotalText.bytes();
        if (Command().CreateCodebyInfo(Cv(), Messages(), total.c_str(), 1, subtotal.c_str(), codeStyle) == 0)
            return Fail();
    }
    return AttentionClear();
}

// ---- Phases 17 and 18: the categories of every head ------------------------------------------------

bool AggPass::SendHeadCategories() {
    // Read here and kept for SendConditionPoints, which sends single WHERE requests only when it
    // is set.
    allAnd = layout->GetCondList()->IsAllAnd();
    bool conditionFreeConditions = false;
    for (CQDELAdminPointObjectNew* condition : conditionPoints) {
        TextList free;
        condition->GetFreeCond(&free);
        conditionFreeConditions = conditionFreeConditions || free.GetSize() != 0;
    }
    const int pageCount = document != nullptr ? document->GetDocumentPageNumber() : 1;

    for (size_t h = 0; h < heads.size(); ++h) {
        CQDELAdminPointObjectNew* head = heads[h];
        const int i = static_cast<int>(h);
        IdList ids;
        PointerList objects;
        IdList positions;
        unsigned int kind = 0;
        layout->GetCategoryInf(head, &ids, &objects, &positions, &kind);
        // An automatically sorted head sends no categories of its own. Its emptied lists also meet
        // the first test for a take-over below.
        if (layout->IsSortAuto(head) != 0) {
            ids.RemoveAll();
            objects.RemoveAll();
            positions.RemoveAll();
        }
        const bool noTotal = headPlaces.GetAt(i) == kPlaceColumn ? columnTotalKind == 3 : rowTotalKind == 1;

        int taken = -1;
        WordList selected;
        // With AND and OR mixed no head takes over a condition, since each condition must then
        // stay available to the AND/OR list.
        if (allAnd != 0) {
            const bool freeConditions = kind != 12 && Version() >= kVersionFreeConditions && conditionFreeConditions;
            // All of these must hold before a take-over is tried: the head has no categories of
            // its own, shows no total, uses code style 2, is not of the excluded kind, the
            // document has one page, and no free condition stands in the way. Otherwise the
            // conditions stay with the WHERE information.
            if (ids.GetSize() == 0 && noTotal && codeStyle == 2 && kind != kKindNoTakeOver && pageCount == 1 &&
                !freeConditions) {
                QDEO_GroupingId headId;
                head->GetGroupingId(partTable, &headId);
                // The first free condition that matches is taken and ends the search; a further
                // match stays unconsumed and goes out as a WHERE request or to a later head.
                for (size_t c = 0; c < conditionPoints.size() && taken < 0; ++c) {
                    if (consumed[c])
                        continue;
                    CQDELAdminPointObjectNew* condition = conditionPoints[c];
                    QDEO_GroupingId conditionId;
                    condition->GetGroupingId(partTable, &conditionId);
                    if (!SameGroupingId(headId, conditionId))
                        continue;
                    bool matches = false;
                    // A record-date head matches only a condition with the same year, month and
                    // day. Any other head refuses a condition with a true/false test, which
                    // SendConditionPoints sends by a request of its own.
                    if (head->GetIsRecordDate() != 0) {
                        const DICDateInfo a = RecordDateOf(head);
                        const DICDateInfo b = RecordDateOf(condition);
                        matches = a.year == b.year && a.month == b.month && a.day == b.day;
                    } else {
                        matches = condition->GetCondTrueFalse() == 0;
                    }
                    if (!matches)
                        continue;
                    // This replaces the ids, the objects and also the kind with those of the
                    // condition, so the request below is chosen by the condition's kind and not by
                    // the head's.
                    if (layout->GetCondAggrInf(condition, &ids, &objects, &selected, &kind) == 0)
                        return Fail();
                    taken = static_cast<int>(c);
                    consumed[c] = true;
                }
            }
        }

        IdList requestIds;
        PointerList requestObjects;
        NumberList requestKinds;
        if (taken >= 0) {
            // The selected categories go first with kind 1, then the others with kind 2. Ids 7, 8,
            // 9 with selection 1, 0, 1 are sent as 7, 9, 8 with kinds 1, 1, 2. For a master kind
            // the second round is left out, so only 7 and 9 go.
            for (int pass = 0; pass < 2; ++pass) {
                if (pass == 1 && IsMasterKind(kind))
                    break;
                const unsigned short wanted = pass == 0 ? 1 : 0;
                for (int k = 0; k < ids.GetSize() && k < selected.GetSize(); ++k) {
                    if (selected.GetAt(k) != wanted)
                        continue;
                    requestIds.Add(ids.GetAt(k));
                    requestObjects.Add(k < objects.GetSize() ? objects.GetAt(k) : nullptr);
                    requestKinds.Add(pass == 0 ? 1 : 2);
                }
            }
        } else {
            // Shown categories are put at the index their position names. Ids 7, 8, 9 with
            // positions 1, 0 and ZOV_HIDDEN_PLACE give 8, 7 with kind 1, followed by 9 with kind 2
            // unless the head is of a master kind.
            const int n = ids.GetSize() < positions.GetSize() ? ids.GetSize() : positions.GetSize();
            for (int k = 0; k < n; ++k) {
                const unsigned long position = positions.GetAt(k);
                if (position == ZOV_HIDDEN_PLACE || position == ZOV_HIDDEN_PLACE2)
                    continue;
                void* object = k < objects.GetSize() ? objects.GetAt(k) : nullptr;
                // A shown place is below the category count; a place past it (only a damaged document
                // holds one) is appended rather than growing the lists to it.
                if (position < static_cast<unsigned long>(n)) {
                    const int at = static_cast<int>(position);
                    requestIds.SetAtGrow(at, ids.GetAt(k));
                    requestObjects.SetAtGrow(at, object);
                    requestKinds.SetAtGrow(at, 1);
                } else {
                    requestIds.Add(ids.GetAt(k));
                    requestObjects.Add(object);
                    requestKinds.Add(1);
                }
            }
            // Hidden categories are added only after the shown ones are in place; added earlier,
            // one could land in a slot that a later position overwrites. Those of
            // ZOV_HIDDEN_PLACE2 come first, with kind 3, and go out for master kinds too.
            for (int k = 0; k < n; ++k) {
                if (positions.GetAt(k) != ZOV_HIDDEN_PLACE2)
                    continue;
                requestIds.Add(ids.GetAt(k));
                requestObjects.Add(k < objects.GetSize() ? objects.GetAt(k) : nullptr);
                requestKinds.Add(3);
            }
            if (!IsMasterKind(kind)) {
                for (int k = 0; k < n; ++k) {
                    if (positions.GetAt(k) != ZOV_HIDDEN_PLACE)
                        continue;
                    requestIds.Add(ids.GetAt(k));
                    requestObjects.Add(k < objects.GetSize() ? objects.GetAt(k) : nullptr);
                    requestKinds.Add(2);
                }
            }
        }

        // The taken index is passed by address because a time head may give its condition back;
        // the code below then has to see -1.
        if (!SendHeadCategoryRequest(i, kind, requestIds, requestObjects, requestKinds, &taken))
            return false;
        if (!AttentionClear())
            return false;
        headCategoryKinds.Add(kind);
        // The list that counts is the selection after a take-over and the positions otherwise. The
        // flag is 1 only for a head that is not sorted automatically and has both ids and such a
        // list.
        const int listed = taken >= 0 ? selected.GetSize() : positions.GetSize();
        headSorted.Add(layout->IsSortAuto(head) == 0 && ids.GetSize() != 0 && listed != 0 ? 1 : 0);
    }
    return true;
}

// The kind picks one of three requests: master heads send the category objects, other heads
// without a time kind send the ids, and time heads send a period. Only the time path can change
// the taken index.
bool AggPass::SendHeadCategoryRequest(int head, unsigned int kind, const IdList& ids, const PointerList& objects,
                                      const NumberList& kinds, int* taken) {
    CQDELAdminPointObjectNew* point = heads[static_cast<size_t>(head)];
    const uint32_t viewId = point->GetViewPointId();
    const std::string route = headRoutes.GetAt(head).bytes();
    const std::string total = totalText.bytes();
    const std::string subtotal = subTotalText.bytes();

    if (IsMasterKind(kind)) {
        // The request refuses a category without its label text (the head's shown column is not
        // among its display columns) before anything is sent.
        if (Command().ChangeCodebyInfoMas(Cv(), Messages(), viewId, route.c_str(), total.c_str(), 1, subtotal.c_str(),
                                          codeStyle, objects, kinds) == 0) {
            TraceError("ERROR at ChangeCodebyInfoMas()");
            return Fail();
        }
        return true;
    }
    if (!IsTimeKind(kind)) {
        // Refused before anything is sent too: an id past the server's 32 bits, a route or a total
        // text too long for its field.
        if (Command().ChangeCodebyInfo(Cv(), Messages(), viewId, route.c_str(), total.c_str(), 1, subtotal.c_str(),
                                       codeStyle, ids, kinds) == 0) {
            TraceError("ERROR at ChangeCodebyInfo()");
            return Fail();
        }
        return true;
    }

    // A time head below the two top drill levels has no categories of its own; a condition it took
    // over goes back to the WHERE information.
    const unsigned int level = drillLevels.GetAt(head);
    // Clearing the flag makes SendConditionPoints send the condition after all. Without this its
    // restriction would be lost, since the head no longer carries it.
    auto release = [&] {
        if (*taken >= 0)
            consumed[static_cast<size_t>(*taken)] = false;
        *taken = -1;
    };
    // No request is needed here and this counts as success, so the caller still records the kind
    // of the head.
    if (level != 0 && level != 1) {
        release();
        return true;
    }
    // A point of a time kind that is no time point has no period to give; Fail gives the reason.
    auto* timePoint = dynamic_cast<CQDELTimePointObjectNew*>(point);
    if (timePoint == nullptr)
        return Fail();
    // The layout can report failure by a zero result or by a status other than 1, and both are
    // tested. In the second case Fail gives no reason, because that stop is the caller's to tell
    // of.
    unsigned long periodKind = 0, unit = 0, kind2 = 0, kind3 = 0;
    DICDateInfo from{}, to{}, from2{}, to2{};
    LUMCString text2, text3;
    DICCloseDateInfo closeDate{};
    if (layout->GetTimeInfoAgg(status, timePoint, &periodKind, &from, &to, &unit, &kind2, &from2, &text2, &kind3, &to2,
                               &text3, &closeDate) == 0 ||
        *status != 1)
        return Fail();
    const DICCloseTimeInfo closeTime = CloseTimeOf(point);

    if (*taken >= 0) {
        CQDELAdminPointObjectNew* condition = conditionPoints[static_cast<size_t>(*taken)];
        DICCloseDateInfo conditionDate{};
        condition->GetCloseDate(status, &conditionDate);
        if (*status != 1)
            return Fail();
        auto* conditionTime = dynamic_cast<CQDELTimePointObjectNew*>(condition);
        // The head uses the condition's period only if its own all-flag is clear, the condition is
        // a time point and the fiscal years agree. The call then overwrites the head's period,
        // unit and closing date. Otherwise the condition is given back and the head keeps its own
        // period.
        if (point->GetAllFlagAgg() == 0 && conditionTime != nullptr && SameFiscalYear(closeDate, conditionDate)) {
            if (layout->GetTimeInfoCond(status, conditionTime, &periodKind, &from, &to, &unit, &kind2, &from2, &text2,
                                        &kind3, &to2, &text3, &closeDate) == 0 ||
                *status != 1)
                return Fail();
        } else {
            release();
        }
    }
    // After a take-over this is the condition's kind. The period has to be blanked before it is
    // copied below, or the relative parts would keep the old dates.
    if (kind == kKindTimeTemplate) {
        from = DICDateInfo{};
        to = DICDateInfo{};
    }
    // The aggregation period stands in for the relative parts.
    from2 = from;
    kind2 = 1;
    text2 = "";
    to2 = to;
    kind3 = 1;
    text3 = "";
    // The result is not needed: when the display type names no unit, the unit read from the layout
    // above is sent.
    TimeUnitOf(layout->GetTimeDisplayType(), Version(), &unit);

    // Older servers get the fixed values 4, 4 and 8. Newer ones get 1 or 2 for the first two
    // options, by whether the layout's value is zero, and the third option as it stands.
    int template1 = 4, template2 = 4, template3 = 8;
    if (Version() >= kVersionTemplateOptions) {
        int a = 0, b = 0, c = 0;
        layout->GetTemplateOption(&a, &b, &c);
        template1 = a == 0 ? 1 : 2;
        template2 = b == 0 ? 1 : 2;
        template3 = c;
    }
    // The closing time is that of the head even when the period came from a condition. It is sent
    // only if a start time was specified and the server is new enough, and it goes out before the
    // period request.
    if (point->GetIsStartTimeSpecified() && Version() >= kVersionCloseTime &&
        Command().SetCloseTime(Cv(), Messages(), static_cast<int32_t>(viewId), headRoutes.GetAt(head), closeTime) ==
            0) {
        TraceError("ERROR at SetCloseTime()");
        return Fail();
    }
    // Refused before anything is sent too: a period unit the server has no code for, a route too long
    // for its field.
    if (Command().ChangeCodeByInfoTime(Cv(), Messages(), viewId, route.c_str(), closeDate,
                                       static_cast<uint32_t>(periodKind), from, to, static_cast<uint32_t>(unit),
                                       static_cast<uint32_t>(kind2), from2, text2, static_cast<uint32_t>(kind3), to2,
                                       text3, template1, template2, template3) == 0) {
        TraceError("ERROR at ChangeCodeByInfoTime()");
        return Fail();
    }
    return true;
}

} // namespace lumz
