// The walk of the control-point join tree over the link records of a join-merge answer: each
// record links its point to a next point and may mark its point as passed through.
//
// From a start point the walk is depth first in record order: a point is recorded (id, via point,
// level) unless some record marks it as passed through; then, for each record of the point in
// order, its next point is walked, one level deeper with the point as via point, or, when that
// record marks the point as passed through, at the same level and via point (the next point takes
// the passed point's place). A next id of 0 ends a branch. Points reached along different paths are
// recorded once per reaching.
//
// The link records come from the server, so the walk holds to two guards: it never descends into a
// point that already lies on its own path from the start point (records that form a cycle end the
// branch there), and it keeps its own stack rather than recursing, so a chain as deep as the answer
// costs memory, not the thread's stack.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lumcarray.h"

namespace lumi {

using PointIdList = LUMCArray<unsigned long, unsigned long>;

// The three parallel link lists: point id, next point id, pass-through mark per record.
struct LinkLists {
    const PointIdList& ids;
    const PointIdList& nextIds;
    const PointIdList& passMarks;
};

// The three parallel walk lists the walk appends to: point id, via point id, level.
struct WalkLists {
    PointIdList* ids;
    PointIdList* vias;
    PointIdList* levels;
};

// 1 when a record of `pointId` with `rootMark` starts a walk: its root mark is not 1 and the point is
// no record's next point (an empty list included); else 0.
int IsStartPoint(uint32_t pointId, uint32_t rootMark, const PointIdList& nextIds);

// The link lists indexed by point id, for any number of walks over them. REQUIRES the lists to
// outlive the object and to stay unchanged meanwhile.
class JoinWalk {
public:
    explicit JoinWalk(const LinkLists& links);
    // Walks from `pointId` reached at `level` through `via` and appends every recorded node to `walk`.
    void Walk(int level, uint32_t pointId, uint32_t via, const WalkLists& walk) const;

private:
    const LinkLists links_;
    std::unordered_map<uint32_t, std::vector<int>> positions_; // record positions of each point, in order
    std::unordered_set<uint32_t> passed_;                      // points some record passes through
};

// One walk over lists indexed for it alone.
void WalkFrom(const LinkLists& links, int level, uint32_t pointId, uint32_t via, const WalkLists& walk);

} // namespace lumi
