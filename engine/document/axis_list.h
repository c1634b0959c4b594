// The column, row and time-span lists of a layout share one implementation (library LUM_A_9000,
// internal): `AxisList` works on the fields of any of the three through references, and each list's
// methods forward to it. Where the time-span list differs (insertion appends, a cut rewires only the
// owner's own chain, assignment binds the copies to the list's own session, the record carries the
// kind), the difference is an argument.
//
// Ownership: the list owns its admin points (the control points in m_AdminPointArray), an admin point
// owns its display columns, and the entries only point at display columns. Every operation keeps two
// rules: each entry's owner is in the admin-point array, and an admin point that loses its last entry
// is destroyed. `SetDispArray` alone may break them until `RelistAPObjects` restores them.
//
// Mended here, where a member-wise form would have lost or shared owned objects:
//   - copy construction is deep, as assignment is (a shallow copy would destroy the admin points twice);
//   - RelistAPObjects destroys the admin points that no entry refers to any more (they are owned and
//     would be unreachable);
//   - no index outside the arrays is touched: a bad index or position is refused with the operation's
//     failure result (0, or null);
//   - Paste refuses (null) when it cannot take the objects over, so the caller still owns them, and
//     when the admin point that matches the pasted one by grouping id has no column with the pasted
//     column's id, the pasted admin point joins the list with its column instead of being destroyed
//     under an entry;
//   - Cut refuses an entry whose owner the list does not own (possible only after SetDispArray), since
//     handing that owner out would give away an object of another list.
#pragma once

#include <cstdint>
#include <fstream>

#include "list_support.h"
#include "lumcarray.h"
#include "lumcstring.h"

class CPtrArray;

namespace lum_document {

using TextArray = LUMCArray<LUMCString, LUMCString const&>;

class AxisList {
public:
    // How insertion places the matching display columns.
    enum class Placement { kAtPosition, kAppend };
    // Which chain links a cut rewires: every other admin point's links to the owner, or the owner's
    // own neighbours only when it leaves the list.
    enum class CutLinks { kOthers, kOwnChainWhenLeaving };
    // Whose session and document the copies of an assignment get.
    enum class CopyBinding { kSource, kOwn };

    AxisList(EntryArray& entries, EntryArray& points, CZovEdizSession*& session, CZovEdizDoc*& document,
             std::uint16_t& version, UidArray& adminIds, UidArray& displayIds)
        : entries_(entries), points_(points), session_(session), document_(document), version_(version),
          adminIds_(adminIds), displayIds_(displayIds) {}

    void DeleteContents();
    int Initialize();
    void SetSession(CZovEdizSession* session);
    void SetDocument(CZovEdizDoc* document);
    void SetSaveCatalogVersion(std::uint16_t version);

    int GetDisplay(EntryArray* out) const;
    int GetDisplay(CPtrArray* out) const;
    int GetViewPoint(EntryArray* out) const;
    int GetViewPoint(CPtrArray* out) const;
    CQDELAdminPointObjectNew* GetViewPointFromGroupingId(const QDEO_GroupingId& id) const;

    int InsertString(Placement placement, int position, CQDELAdminPointObjectNew* point, TextArray& routes,
                     TextArray& tables, CQDELAdminPointObjectNew* child, CQDELAdminPointObjectNew* parent,
                     CQDELDisprayColObjectNew* column);
    // Removes entry i, destroying its owner when no other entry shows it; 0 for a bad index.
    int Remove(int index);
    void Move(int from, int to);
    int Cut(CutLinks links, int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point);
    // A copy of entry i's owner and the copy's column of the entry's id; 0 (outputs null) for a bad index.
    int Copy(int index, CQDELDisprayColObjectNew** column, CQDELAdminPointObjectNew** point);
    CQDELDisprayColObjectNew* Paste(int position, CQDELDisprayColObjectNew* column, CQDELAdminPointObjectNew* point);
    void SetDispArray(const EntryArray& entries);
    int RelistAPObjects();

    // Empties this list and fills it with copies of the source's entries and admin points.
    void Assign(const AxisList& source, CopyBinding binding);
    // The id arrays of the source, then its entries, session, document and version as Assign.
    void CopyConstruct(const AxisList& source);

    // The record: tag, version, the kind line when `kind` is given, the two id lines. Writing: the
    // version is passed down first (13 raised to `raiseThirteen` when non-zero), then checked.
    // Reading: the kind line is read from `kindFrom` on, else the kind is 0.
    void Write(std::fstream* stream, const char* tag, const std::int32_t* kind, std::uint16_t raiseThirteen);
    void Read(std::fstream* stream, const char* tag, std::int32_t* kind, std::uint16_t kindFrom);

private:
    CQDELDisprayColObjectNew* Entry(int index) const;
    CQDELAdminPointObjectNew* Owner(int index) const;
    bool OwnsPoint(const CQDELAdminPointObjectNew* point) const;
    bool OwnsOtherEntry(const CQDELAdminPointObjectNew* owner, int index) const;
    void DestroyPoint(CQDELAdminPointObjectNew* point);
    void DropPoint(const CQDELAdminPointObjectNew* point);

    EntryArray& entries_;
    EntryArray& points_;
    CZovEdizSession*& session_;
    CZovEdizDoc*& document_;
    std::uint16_t& version_;
    UidArray& adminIds_;
    UidArray& displayIds_;
};

// Reaches the fields of a list for AxisList; the lists name it their friend.
struct ListAccess {
    template <class List> static AxisList Axis(List& list) {
        return AxisList(list.m_DisplayPointArray, list.m_AdminPointArray, list.m_pSession, list.m_pDocument,
                        list.m_SaveCatalogVersion, list.m_AdminUniqueID, list.m_DisplayUniqueID);
    }
    template <class List> static AxisList Axis(const List& list) { return Axis(const_cast<List&>(list)); }
};

} // namespace lum_document
