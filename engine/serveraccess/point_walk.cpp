/*
 * Decides whether a point starts a join tree and lists the points below a given one. The JoinWalk
 * constructor indexes the link records by point, and Walk only reads that index while appending to
 * the caller's lists, which it never clears. WalkFrom builds the index for a single walk, so
 * several walks over the same lists are cheaper through one JoinWalk.
 */
#include "point_walk.h"

namespace lumi {

int IsStartPoint(uint32_t pointId, uint32_t rootMark, const PointIdList& nextIds) {
    if (rootMark == 1)
        return 0;
    for (unsigned long next : nextIds)
        if (next == pointId)
            return 0;
    return 1;
}

JoinWalk::JoinWalk(const LinkLists& links) : links_(links) {
    for (int i = 0; i < links.ids.GetSize(); ++i) {
        const auto id = static_cast<uint32_t>(links.ids.GetAt(i));
        positions_[id].push_back(i);
        if (links.passMarks.GetAt(i) == 1)
            passed_.insert(id);
    }
}

void JoinWalk::Walk(int level, uint32_t pointId, uint32_t via, const WalkLists& walk) const {
    // One frame per node on the path from the start point: the node and the next of its records.
    struct Frame {
        uint32_t id;
        uint32_t via;
        int level;
        const std::vector<int>* records;
        size_t next;
    };
    std::vector<Frame> path;
    std::unordered_set<uint32_t> onPath;
    const auto enter = [&](uint32_t id, uint32_t viaId, int nodeLevel) {
        if (id == 0 || onPath.count(id) != 0)
            return;
        if (passed_.count(id) == 0) {
            walk.ids->Add(id);
            walk.vias->Add(viaId);
            // Going through uint32_t keeps a negative level at 32 bits: -1 is stored as
            // 4294967295, not sign-extended.
            walk.levels->Add(static_cast<unsigned long>(static_cast<uint32_t>(nodeLevel)));
        }
        const auto found = positions_.find(id);
        path.push_back({id, viaId, nodeLevel, found == positions_.end() ? nullptr : &found->second, 0});
        onPath.insert(id);
    };

    enter(pointId, via, level);
    while (!path.empty()) {
        Frame& top = path.back();
        if (top.records == nullptr || top.next >= top.records->size()) {
            // Leaving the path makes the point enterable again from another branch.
            onPath.erase(top.id);
            path.pop_back();
            continue;
        }
        const int at = (*top.records)[top.next++];
        const auto next = static_cast<uint32_t>(links_.nextIds.GetAt(at));
        // Copies: entering may move the frames.
        const uint32_t id = top.id, topVia = top.via;
        const int topLevel = top.level;
        // This tests the record's own mark, while recording tests the whole point. With records
        // 5->7 marked 1 and 5->8 marked 0, walked from level 2, point 5 is not recorded, 7 gets
        // level 2 and 5's via, and 8 gets level 3 via 5.
        if (links_.passMarks.GetAt(at) == 1)
            enter(next, topVia, topLevel);
        else
            enter(next, id, topLevel + 1);
    }
}

void WalkFrom(const LinkLists& links, int level, uint32_t pointId, uint32_t via, const WalkLists& walk) {
    if (pointId != 0)
        JoinWalk(links).Walk(level, pointId, via, walk);
}

} // namespace lumi
