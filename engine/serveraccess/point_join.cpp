// CQDEIDictionaryInfo: the control points along the joins of tables (the join tree of a join-merge
// answer, the points shared by several tables' parent joins) and the parent points of a point.
//
// The join tree is the only list that keeps state in the object: the link lists of the last
// join-merge answer and the walk lists of its walk, which each call empties and refills. The walk
// itself lives in point_walk.h; this file turns the dictionary's records into link lists and the
// walked nodes into rows.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "access_frame.h"
#include "lumcmfc_convert.h"
#include "point_attributes.h"
#include "point_walk.h"
#include "qualified_table.h"
#include "serveraccess/dictionaryinfo.h"

namespace lumi {
namespace {

using IdList = CQDEIDictionaryInfo::IdList;
using FlagList = CQDEIDictionaryInfo::FlagList;
using ShortList = CQDEIDictionaryInfo::ShortList;
using StringList = CQDEIDictionaryInfo::StringList;
using PointerList = CQDEIDictionaryInfo::PointerList;

// Room for 39 characters and the NUL. The join request packs two such fields per table, so this
// size also sets the stride of the pair buffer.
constexpr size_t kNameField = 40;      // a schema or table name with its NUL
constexpr size_t kTextField = 80;      // an accompanying text with its NUL
constexpr size_t kPointNameSize = 53;  // the dictionary's point-name output
constexpr size_t kRouteSize = 81;      // the route output of the parent joins
// Buffer for a parent record's comment. GetParentPoint has to supply it for the call, though the
// text goes into no output list.
constexpr size_t kCommentSize = 261;   // the 260-character text of a parent record
constexpr size_t kColumnNameSize = 41; // its 40-character texts

// True when both names leave room for the NUL: 39 characters pass, 40 do not. The memcpy calls
// that pack the join request have no length check of their own and rely on this test. An empty
// name passes.
bool NamesFit(const QualifiedTable& parts) {
    return parts.schema.size() < kNameField && parts.table.size() < kNameField;
}

// One record of the join-merge answer, as the rows need it.
struct MergeRecord {
    // Decides two things separately. A mark of 1 keeps the record from starting a walk, and only a
    // mark of 0 lets it give rows.
    uint32_t rootMark;
    uint32_t pointId;
    LUMCString name;
    // Converted while the record is read, so the raw codes need not be kept until the walk is
    // done.
    PointAttributes attributes;
    uint32_t secondId;
};

} // namespace
} // namespace lumi

using namespace lumi;

// ---- the join tree -------------------------------------------------------------------------------

int CQDEIDictionaryInfo::IsTerm(int32_t pointId, int32_t rootMark, IdList& nextIds) {
    // The list form of the start-point test. GetAdminPointJoin repeats the test over a hash set,
    // so a change to the rule has to be made in both places.
    return IsStartPoint(static_cast<uint32_t>(pointId), static_cast<uint32_t>(rootMark), nextIds);
}

// Walks on from one point over the link lists of the last join-merge answer. The walk lists are
// not emptied here; GetAdminPointJoin does that when it begins a new tree.
void CQDEIDictionaryInfo::process(int level, int32_t pointId, int32_t viaPointId) {
    WalkFrom(LinkLists{m_linkIds, m_linkNextIds, m_linkPassMarks}, level, static_cast<uint32_t>(pointId),
             static_cast<uint32_t>(viaPointId), WalkLists{&m_walkIds, &m_walkVias, &m_walkLevels});
}

int CQDEIDictionaryInfo::GetAdminPointJoin(void* cv, CQDEDRegisterMessage* messages, const StringList& tableNames,
                                           IdList* pointIds, StringList* pointNames, FlagList* iconTypes,
                                           IdList* dictionaryTypes, FlagList* markerFlags, IdList* dataTypes,
                                           ShortList* pointTypes, IdList* levels, IdList* viaPointIds,
                                           IdList* secondIds, FlagList* recordDateFlags) {
    // Rows are added only after the whole answer has been read and walked, so a refused name, a
    // failed open or a failed read returns with these lists still empty.
    pointIds->RemoveAll();
    pointNames->RemoveAll();
    iconTypes->RemoveAll();
    dictionaryTypes->RemoveAll();
    markerFlags->RemoveAll();
    dataTypes->RemoveAll();
    pointTypes->RemoveAll();
    levels->RemoveAll();
    viaPointIds->RemoveAll();
    secondIds->RemoveAll();
    recordDateFlags->RemoveAll();

    // One request record per table: its schema and table name in two fields of 40 bytes.
    const int tables = tableNames.GetSize();
    // Zero filling pads short names and supplies their NUL. Table i has its schema at i * 80 and
    // its table name at i * 80 + 40, so two tables take 160 bytes.
    std::vector<char> pairs(static_cast<size_t>(tables) * 2 * kNameField, '\0');
    for (int i = 0; i < tables; ++i) {
        // A name without a dot becomes the schema here and leaves the table field empty. The
        // parent-join methods split with SplitTableFirst, which treats such a name as the table.
        const QualifiedTable parts = SplitQualifiedTable(tableNames.GetAt(i));
        // Refuses the whole call before anything is opened, so there is nothing to close, and
        // registers no message.
        if (!NamesFit(parts))
            return 0;
        char* pair = pairs.data() + static_cast<size_t>(i) * 2 * kNameField;
        std::memcpy(pair, parts.schema.data(), parts.schema.size());
        std::memcpy(pair + kNameField, parts.table.data(), parts.table.size());
    }

    PUMCVT* client = static_cast<PUMCVT*>(cv);
    void* anchor = nullptr;
    uint32_t recordCount = 0;
    Answer answer;
    // The open fills the anchor, which every later get and the close must receive. With no tables
    // the pair pointer is passed as null, since an empty vector has no element to point at.
    DICAPOpenViewJoinMerge(client, &answer.rcode, &anchor, tables, pairs.empty() ? nullptr : pairs.data(), &recordCount,
                           answer.msgId, answer.msgText);
    // A failed open is registered and left at that; the close is sent only for an answer that was
    // opened.
    if (!answer.ok()) {
        RegisterFailure(messages, answer);
        return 0;
    }
    // Uses an Answer of its own, so that closing after a failed read cannot overwrite the result
    // of that read.
    const auto close = [&] {
        Answer closing;
        DICAPCloseViewJoinMerge(client, &closing.rcode, &anchor, closing.msgId, closing.msgText);
        return closing;
    };

    // The three link lists are parallel, one entry per record in the order received. They are
    // emptied only after a successful open, so a refused or failed open keeps the links of the
    // previous answer.
    m_linkIds.RemoveAll();
    m_linkNextIds.RemoveAll();
    m_linkPassMarks.RemoveAll();
    // The records are held back because rows follow the order of the walk, which is known only
    // once all links are in.
    std::vector<MergeRecord> records;
    IdList allNextIds;
    for (;;) {
        // Declared inside the loop, so each get starts from zeros and an empty name instead of the
        // values of the previous record.
        uint32_t rootMark = 0, kindCode = 0, number = 0, dictionaryType = 0, pointId = 0, marker = 0, dataTypeCode = 0,
                 serverTypeCode = 0, nextId = 0, secondId = 0, passMark = 0;
        char name[kPointNameSize] = {};
        answer.Reset();
        DICAPGetViewJoinMerge(client, &answer.rcode, &anchor, &rootMark, &kindCode, &number, &dictionaryType, &pointId,
                              name, &marker, &dataTypeCode, &serverTypeCode, &nextId, &secondId, &passMark,
                              answer.msgId, answer.msgText);
        // Leaves the loop on the normal end of the list as well as on a failure; the check after
        // the loop tells them apart.
        if (!answer.ok())
            break;
        // These three additions belong together, because the walk matches a point, its next point
        // and its pass mark by position.
        m_linkIds.Add(pointId);
        m_linkNextIds.Add(nextId);
        m_linkPassMarks.Add(passMark);
        records.push_back({rootMark, pointId, LUMCString(name),
                           ConvertPoint(kindCode, dictionaryType, marker, dataTypeCode, serverTypeCode), secondId});
        allNextIds.Add(nextId);
    }
    // Any code but the end of the list is a failure. The read's error is registered first, then
    // the answer is closed all the same, and the result of that close is dropped so that the first
    // error is the one reported.
    if (answer.rcode != kListEnd) {
        RegisterFailure(messages, answer);
        close();
        return 0;
    }

    // Emptied once, before the first start point, because the walks from all start points are
    // collected in the same lists one after another.
    m_walkIds.RemoveAll();
    m_walkVias.RemoveAll();
    m_walkLevels.RemoveAll();
    // The link lists are indexed once for every start point.
    const JoinWalk joins(LinkLists{m_linkIds, m_linkNextIds, m_linkPassMarks});
    const WalkLists walk{&m_walkIds, &m_walkVias, &m_walkLevels};
    // IsTerm's test, with the next ids in a set: a long answer would otherwise cost its square.
    const std::unordered_set<unsigned long> nextIds(allNextIds.begin(), allNextIds.end());
    // One walk per record, not per point: a start point with two records is walked twice. A point
    // that some record names as its next point starts nothing, so a pure cycle such as A to B to A
    // gives no walk and no rows. Start points get level 0 and via point 0.
    for (const MergeRecord& record : records)
        if (record.rootMark != 1 && nextIds.count(record.pointId) == 0)
            joins.Walk(0, record.pointId, 0, walk);

    // The records that give rows, by point id, in the order received.
    std::unordered_map<uint32_t, std::vector<size_t>> rowRecords;
    // Grouped by point id because a walked node gives one row for each of its point's records.
    // Marks other than 0 are left out here, even where such a point was walked through.
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].rootMark == 0)
            rowRecords[records[i].pointId].push_back(i);
    // A point reached several times gives its rows again each time. With records A to B and A to
    // C, each of the two walks from A visits A, B and C and gives 2 + 1 + 1 rows, so eight rows
    // come out.
    for (int node = 0; node < m_walkIds.GetSize(); ++node) {
        const auto found = rowRecords.find(static_cast<uint32_t>(m_walkIds.GetAt(node)));
        // The node has no record that gives rows: it was named only as a next point, or its
        // records carry a root mark.
        if (found == rowRecords.end())
            continue;
        for (size_t i : found->second) {
            const MergeRecord& r = records[i];
            pointIds->Add(r.pointId);
            pointNames->Add(r.name);
            iconTypes->Add(r.attributes.iconType);
            dictionaryTypes->Add(r.attributes.dictionaryType);
            markerFlags->Add(r.attributes.markerFlag);
            dataTypes->Add(r.attributes.dataType);
            pointTypes->Add(r.attributes.pointType);
            // Level and via point describe this visit and come from the walk node; the other
            // columns come from the record. One record can therefore appear with different levels.
            levels->Add(m_walkLevels.GetAt(node));
            viaPointIds->Add(m_walkVias.GetAt(node));
            secondIds->Add(r.secondId);
            recordDateFlags->Add(r.attributes.recordDateFlag);
        }
    }

    // The close counts towards the result: if it fails, the call returns 0 although the answer was
    // read completely.
    const Answer closing = close();
    if (!closing.ok()) {
        RegisterFailure(messages, closing);
        return 0;
    }
    return 1;
}

// The MFC form of the join tree. It empties the caller's arrays, runs the engine form on local
// lists and copies them over only on success, so whatever the local lists hold after a failure
// does not reach the caller.
int CQDEIDictionaryInfo::GetAdminPointJoin(void* cv, CQDEDRegisterMessage* messages, const CStringArray& tableNames,
                                           CDWordArray* pointIds, CStringArray* pointNames, CUIntArray* iconTypes,
                                           CDWordArray* dictionaryTypes, CUIntArray* markerFlags,
                                           CDWordArray* dataTypes, CWordArray* pointTypes, CDWordArray* levels,
                                           CDWordArray* viaPointIds, CDWordArray* secondIds,
                                           CUIntArray* recordDateFlags) {
    pointIds->RemoveAll();
    pointNames->RemoveAll();
    iconTypes->RemoveAll();
    dictionaryTypes->RemoveAll();
    markerFlags->RemoveAll();
    dataTypes->RemoveAll();
    pointTypes->RemoveAll();
    levels->RemoveAll();
    viaPointIds->RemoveAll();
    secondIds->RemoveAll();
    recordDateFlags->RemoveAll();
    StringList names;
    MfcToLumc(tableNames, &names);
    IdList ids, dictionary, types, rowLevels, vias, seconds;
    StringList rowNames;
    FlagList icons, markers, recordDates;
    ShortList kinds;
    // Many of these lists share a type, so two swapped arguments would still compile. Their order
    // must follow the engine form's parameters.
    if (GetAdminPointJoin(cv, messages, names, &ids, &rowNames, &icons, &dictionary, &markers, &types, &kinds,
                          &rowLevels, &vias, &seconds, &recordDates) == 0)
        return 0;
    LumcToMfc(ids, pointIds);
    LumcToMfc(rowNames, pointNames);
    LumcToMfc(icons, iconTypes);
    LumcToMfc(dictionary, dictionaryTypes);
    LumcToMfc(markers, markerFlags);
    LumcToMfc(types, dataTypes);
    LumcToMfc(kinds, pointTypes);
    LumcToMfc(rowLevels, levels);
    LumcToMfc(vias, viaPointIds);
    LumcToMfc(seconds, secondIds);
    LumcToMfc(recordDates, recordDateFlags);
    return 1;
}

// ---- the points above tables ---------------------------------------------------------------------

int CQDEIDictionaryInfo::GetAdminPointJoinFromOnePathName(
    void* cv, CQDEDRegisterMessage* messages, uint32_t startPointId, const LUMCString& text, const LUMCString& pathName,
    IdList* pointIds, StringList* pointNames, StringList* routes, FlagList* iconTypes, IdList* dictionaryTypes,
    FlagList* markerFlags, IdList* dataTypes, ShortList* pointTypes, IdList* rawNumbers, IdList* furtherIds1,
    IdList* furtherIds2, FlagList* recordDateFlags) {
    // Named once because it serves twice: called here at the start and handed to ReadList. The two
    // further lists are only emptied; this method adds nothing to them.
    const auto clear = [&] {
        pointIds->RemoveAll();
        pointNames->RemoveAll();
        routes->RemoveAll();
        iconTypes->RemoveAll();
        dictionaryTypes->RemoveAll();
        markerFlags->RemoveAll();
        dataTypes->RemoveAll();
        pointTypes->RemoveAll();
        rawNumbers->RemoveAll();
        furtherIds1->RemoveAll();
        furtherIds2->RemoveAll();
        recordDateFlags->RemoveAll();
    };
    clear();
    // Without a dot the whole name is the table and the schema stays empty, the reverse of the
    // split used for the join tree.
    const QualifiedTable parts = SplitTableFirst(pathName);
    // Names of 40 characters or a text of 80 are refused before any request, without a message.
    if (!NamesFit(parts) || !TextFits(text, kTextField))
        return 0;

    // These live outside the two functions below because they connect them: the first lets the
    // dictionary fill them for one record, the second turns them into a row.
    uint32_t viewNum = 0, kindCode = 0, rawNumber = 0, dictionaryType = 0, pointId = 0, marker = 0, dataTypeCode = 0,
             serverTypeCode = 0, unusedNumber = 0, skipMark = 0;
    char route[kRouteSize] = {}, name[kPointNameSize] = {}, unusedText[kRouteSize] = {};
    // ReadList drives the reading and supplies the mode and context that the call passes through.
    // Because of kKeepRows, the rows read before a failure remain in the outputs when 0 is
    // returned, so a caller must not take filled lists for success.
    return ReadList(
        messages, clear,
        [&](Answer& a, int32_t mode, void** context) {
            DICAPGetParentViewJoin(static_cast<PUMCVT*>(cv), &a.rcode, mode, context, parts.schema.c_str(),
                                   parts.table.c_str(), startPointId, text, &viewNum, &kindCode, &rawNumber,
                                   &dictionaryType, &pointId, route, name, &marker, &dataTypeCode, &serverTypeCode,
                                   &unusedNumber, unusedText, &skipMark, a.msgId, a.msgText);
        },
        [&] {
            // A marked record is dropped before anything is added, which keeps the lists parallel.
            if (skipMark == 1)
                return;
            const PointAttributes a = ConvertPoint(kindCode, dictionaryType, marker, dataTypeCode, serverTypeCode);
            iconTypes->Add(a.iconType);
            // Passed on as the dictionary sent it, unlike the columns taken from the converted
            // attributes.
            rawNumbers->Add(rawNumber);
            dictionaryTypes->Add(a.dictionaryType);
            pointIds->Add(pointId);
            routes->Add(LUMCString(route));
            pointNames->Add(LUMCString(name));
            markerFlags->Add(a.markerFlag);
            dataTypes->Add(a.dataType);
            recordDateFlags->Add(a.recordDateFlag);
            pointTypes->Add(a.pointType);
        },
        FailedList::kKeepRows);
}

// Finds the points that the parent joins of all paths have in common from the beginning. The first
// path supplies the rows, and each later path shortens them and adds its routes. The comparison
// goes by position: (1, 2, 3) and (1, 2, 4) leave 1 and 2, while (1, 2) and (2, 3) leave nothing.
int CQDEIDictionaryInfo::GetAdminPointJoinFromPathName(
    void* cv, CQDEDRegisterMessage* messages, uint32_t startPointId, const StringList& texts,
    const StringList& pathNames, IdList* pointIds, StringList* pointNames, PointerList* routeLists, FlagList* iconTypes,
    IdList* dictionaryTypes, FlagList* markerFlags, IdList* dataTypes, ShortList* pointTypes, IdList* rawNumbers,
    IdList* /*furtherIds1*/, IdList* /*furtherIds2*/, FlagList* recordDateFlags, StringList* rowPathNames) {
    // Cuts every output back to its first `rows` rows, deleting the route lists cut away.
    const auto cutTo = [&](int rows) {
        // Must run before SetSize, which drops the pointers without deleting what they point to.
        for (int i = rows; i < routeLists->GetSize(); ++i)
            delete static_cast<StringList*>(routeLists->GetAt(i));
        pointIds->SetSize(rows);
        pointNames->SetSize(rows);
        routeLists->SetSize(rows);
        iconTypes->SetSize(rows);
        dictionaryTypes->SetSize(rows);
        markerFlags->SetSize(rows);
        dataTypes->SetSize(rows);
        pointTypes->SetSize(rows);
        rawNumbers->SetSize(rows);
        recordDateFlags->SetSize(rows);
        rowPathNames->SetSize(rows);
    };
    routeLists->RemoveAll(); // what they held is the caller's
    // Follows the RemoveAll on purpose: with the route lists already empty, this cannot delete
    // lists that belong to the caller.
    cutTo(0);

    // Surplus texts or paths are ignored: two texts and three paths make two pairs. With no pair
    // at all the method returns 1 and no rows.
    const int pairs = std::min(texts.GetSize(), pathNames.GetSize());
    // Every pair is checked before the first is sent, so that a refused pair sends nothing.
    for (int i = 0; i < pairs; ++i)
        if (!NamesFit(SplitTableFirst(pathNames.GetAt(i))) || !TextFits(texts.GetAt(i), kTextField))
            return 0;

    for (int i = 0; i < pairs; ++i) {
        IdList ids, dictionary, types, raw, further1, further2;
        StringList names, routes;
        FlagList icons, markers, recordDates;
        ShortList kinds;
        // Each path is read into fresh lists, so the rows gathered so far stay untouched until the
        // comparison. Whatever a failed read left in these lists goes away with them.
        if (GetAdminPointJoinFromOnePathName(cv, messages, startPointId, texts.GetAt(i), pathNames.GetAt(i), &ids,
                                             &names, &routes, &icons, &dictionary, &markers, &types, &kinds, &raw,
                                             &further1, &further2, &recordDates) == 0) {
            // The rows of the earlier paths are given up as well, together with their route lists.
            cutTo(0);
            return 0;
        }
        // Success without rows, and the remaining paths are not requested.
        if (ids.GetSize() == 0) {
            cutTo(0); // a table without points leaves no common point
            return 1;
        }
        // Attributes, raw numbers and path names come from the first path alone; later paths are
        // compared by point id and add only their routes.
        if (i == 0) {
            *pointIds = ids;
            *pointNames = names;
            *iconTypes = icons;
            *dictionaryTypes = dictionary;
            *markerFlags = markers;
            *dataTypes = types;
            *pointTypes = kinds;
            *rawNumbers = raw;
            *recordDateFlags = recordDates;
            for (int row = 0; row < ids.GetSize(); ++row) {
                // Allocated per row and held as an untyped pointer. cutTo deletes it if the row is
                // cut; on success the caller must delete it.
                auto* rowRoutes = new StringList;
                rowRoutes->Add(routes.GetAt(row));
                routeLists->Add(rowRoutes);
                rowPathNames->Add(pathNames.GetAt(0));
            }
            continue;
        }
        // Keep the common beginning of the point ids; each kept row gathers this path's route.
        const int gathered = pointIds->GetSize();
        // Rows beyond the shorter list cannot be common. For (1, 2, 3) against (1, 2) three are
        // gathered, two are compared and both match, so kept stays 2 and the third row is cut.
        const int compared = std::min(gathered, ids.GetSize());
        int kept = compared;
        for (int row = 0; row < compared; ++row) {
            // The first difference ends the common beginning, even if later ids agree again.
            if (pointIds->GetAt(row) != ids.GetAt(row)) {
                kept = row;
                break;
            }
            // Reached only by rows that survive this path, so a kept row holds one route per path
            // read so far, in path order.
            static_cast<StringList*>(routeLists->GetAt(row))->Add(routes.GetAt(row));
        }
        // Cutting to zero does not end the loop. The remaining paths are still requested, and a
        // failure in one of them still makes the method return 0.
        if (kept < gathered)
            cutTo(kept);
    }
    return 1;
}

// The MFC form. Route arrays already in the caller's list are dropped, not deleted. The further
// arrays end up empty, whereas the engine form leaves its further lists as passed.
int CQDEIDictionaryInfo::GetAdminPointJoinFromPathName(
    void* cv, CQDEDRegisterMessage* messages, uint32_t startPointId, const CStringArray& texts,
    const CStringArray& pathNames, CDWordArray* pointIds, CStringArray* pointNames, CPtrArray* routeLists,
    CUIntArray* iconTypes, CDWordArray* dictionaryTypes, CUIntArray* markerFlags, CDWordArray* dataTypes,
    CWordArray* pointTypes, CDWordArray* rawNumbers, CDWordArray* furtherIds1, CDWordArray* furtherIds2,
    CUIntArray* recordDateFlags, CStringArray* rowPathNames) {
    pointIds->RemoveAll();
    pointNames->RemoveAll();
    routeLists->RemoveAll();
    iconTypes->RemoveAll();
    dictionaryTypes->RemoveAll();
    markerFlags->RemoveAll();
    dataTypes->RemoveAll();
    pointTypes->RemoveAll();
    rawNumbers->RemoveAll();
    furtherIds1->RemoveAll();
    furtherIds2->RemoveAll();
    recordDateFlags->RemoveAll();
    rowPathNames->RemoveAll();
    StringList engineTexts, enginePaths;
    MfcToLumc(texts, &engineTexts);
    MfcToLumc(pathNames, &enginePaths);
    IdList ids, dictionary, types, raw, further1, further2;
    StringList names, paths;
    PointerList routes;
    FlagList icons, markers, recordDates;
    ShortList kinds;
    // Returning at once loses no memory: the engine form has deleted its route lists and emptied
    // the pointer list whenever it returns 0.
    if (GetAdminPointJoinFromPathName(cv, messages, startPointId, engineTexts, enginePaths, &ids, &names, &routes,
                                      &icons, &dictionary, &markers, &types, &kinds, &raw, &further1, &further2,
                                      &recordDates, &paths) == 0)
        return 0;
    LumcToMfc(ids, pointIds);
    LumcToMfc(names, pointNames);
    // Each engine route list is copied into a new CStringArray and then deleted here. The new
    // array belongs to the caller, who must delete it through the right type.
    for (int row = 0; row < routes.GetSize(); ++row) {
        auto* engineRoutes = static_cast<StringList*>(routes.GetAt(row));
        auto* rowRoutes = new CStringArray;
        LumcToMfc(*engineRoutes, rowRoutes);
        routeLists->Add(rowRoutes);
        delete engineRoutes;
    }
    LumcToMfc(icons, iconTypes);
    LumcToMfc(dictionary, dictionaryTypes);
    LumcToMfc(markers, markerFlags);
    LumcToMfc(types, dataTypes);
    LumcToMfc(kinds, pointTypes);
    LumcToMfc(raw, rawNumbers);
    LumcToMfc(recordDates, recordDateFlags);
    LumcToMfc(paths, rowPathNames);
    return 1;
}

// ---- the parent points ---------------------------------------------------------------------------

int CQDEIDictionaryInfo::GetParentPoint(void* cv, CQDEDRegisterMessage* messages, uint32_t pointId,
                                        StringList* pointNames, FlagList* iconTypes, IdList* pointIds,
                                        FlagList* markerFlags, IdList* dataTypes, ShortList* pointTypes,
                                        IdList* dictionaryTypes, FlagList* recordDateFlags) {
    // Needed at the start and again when the list of any queued point fails.
    const auto clear = [&] {
        pointNames->RemoveAll();
        iconTypes->RemoveAll();
        pointIds->RemoveAll();
        markerFlags->RemoveAll();
        dataTypes->RemoveAll();
        pointTypes->RemoveAll();
        dictionaryTypes->RemoveAll();
        recordDateFlags->RemoveAll();
    };
    clear();

    // The queue of points whose parents are read; each entry knows the entry that queued it, so a
    // parent relation that leads back to an ancestor is not followed again.
    constexpr size_t kStart = static_cast<size_t>(-1);
    // The link to the queuing entry is an index because the vector may move its entries when it
    // grows.
    struct Entry {
        uint32_t pointId;
        size_t queuedBy;
    };
    std::vector<Entry> queue{{pointId, kStart}};
    // Follows the chain from the entry itself back to the start point, so a point that names
    // itself as its parent is found too. Only this chain is searched: a point reached over two
    // separate branches is read once for each and gives its rows twice.
    const auto isAncestor = [&](size_t entry, uint32_t id) {
        for (size_t at = entry; at != kStart; at = queue[at].queuedBy)
            if (queue[at].pointId == id)
                return true;
        return false;
    };

    // Goes by index and asks for the size each time, since reading one entry can append others.
    for (size_t entry = 0; entry < queue.size(); ++entry) {
        // Copied out of the queue, because a push during the read may move the entry.
        const uint32_t entryId = queue[entry].pointId;
        int32_t viewCount = 0, dictionaryType = 0, kindCode = 0;
        uint32_t id = 0, n12 = 0, n13 = 0, n[8] = {}, n26 = 0, tail[5] = {};
        char name[kPointNameSize] = {}, comment[kCommentSize] = {}, text14[kPointNameSize] = {};
        char columns[6][kColumnNameSize] = {};
        // The clear function does nothing here, because the outputs already hold rows of earlier
        // entries that a single list must not wipe.
        const int read = ReadList(
            messages, [] {},
            [&](Answer& a, int32_t mode, void** context) {
                DICAPGetParentViewX(static_cast<PUMCVT*>(cv), &a.rcode, mode, context, entryId, &viewCount,
                                    &dictionaryType, &kindCode, &id, name, comment, &n12, &n13, text14, &n[0], &n[1],
                                    &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], columns[0], columns[1], columns[2], &n26,
                                    columns[3], columns[4], columns[5], &tail[0], &tail[1], &tail[2], &tail[3],
                                    &tail[4], a.msgId, a.msgText);
            },
            [&] {
                // A mark of 1 means the point gives no row and its own parents are read in its
                // place. If 500 has the parents 501 (marked) and 502, the row for 502 comes first
                // and those of 501's parents follow.
                const uint32_t expansionMark = tail[2];
                if (expansionMark == 1) {
                    // A marked point already on the chain is dropped silently; queuing it would
                    // repeat the same reads without end.
                    if (!isAncestor(entry, id))
                        queue.push_back({id, entry});
                    return;
                }
                const PointAttributes a = ConvertPoint(static_cast<uint32_t>(kindCode),
                                                       static_cast<uint32_t>(dictionaryType), n[0], n[1], n[2]);
                pointNames->Add(LUMCString(name));
                iconTypes->Add(a.iconType);
                pointIds->Add(id);
                markerFlags->Add(a.markerFlag);
                dataTypes->Add(a.dataType);
                pointTypes->Add(a.pointType);
                dictionaryTypes->Add(a.dictionaryType);
                recordDateFlags->Add(a.recordDateFlag);
            },
            FailedList::kKeepRows);
        // A failure at any depth discards all rows, including those of lists read completely, and
        // leaves the rest of the queue unread.
        if (read == 0) {
            clear();
            return 0;
        }
    }
    return 1;
}

// The MFC form of the parent points, built like the others: arrays emptied first, local lists
// filled, and copied only when the engine form returns 1.
int CQDEIDictionaryInfo::GetParentPoint(void* cv, CQDEDRegisterMessage* messages, uint32_t pointId,
                                        CStringArray* pointNames, CUIntArray* iconTypes, CDWordArray* pointIds,
                                        CUIntArray* markerFlags, CDWordArray* dataTypes, CWordArray* pointTypes,
                                        CDWordArray* dictionaryTypes, CUIntArray* recordDateFlags) {
    pointNames->RemoveAll();
    iconTypes->RemoveAll();
    pointIds->RemoveAll();
    markerFlags->RemoveAll();
    dataTypes->RemoveAll();
    pointTypes->RemoveAll();
    dictionaryTypes->RemoveAll();
    recordDateFlags->RemoveAll();
    StringList names;
    FlagList icons, markers, recordDates;
    IdList ids, types, dictionary;
    ShortList kinds;
    if (GetParentPoint(cv, messages, pointId, &names, &icons, &ids, &markers, &types, &kinds, &dictionary,
                       &recordDates) == 0)
        return 0;
    LumcToMfc(names, pointNames);
    LumcToMfc(icons, iconTypes);
    LumcToMfc(ids, pointIds);
    LumcToMfc(markers, markerFlags);
    LumcToMfc(types, dataTypes);
    LumcToMfc(kinds, pointTypes);
    LumcToMfc(dictionary, dictionaryTypes);
    LumcToMfc(recordDates, recordDateFlags);
    return 1;
}
