// What the tests of the placement checks, the moves between axes and the route information share: a
// session on the analysis-server peer whose evaluation answers (op 3212) are scripted per data table,
// the evaluation requests the peer received, and control points, display entries and data items
// built in the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "answer_rules.h"
#include "document/layout.h"
#include "layout_test_support.h"
#include "lists_test_support.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "objects/adminpoint.h"
#include "objects/displaycolumn.h"
#include "scoped_machine_root.h"
#include "server_peer.h"
#include "session/session.h"
#include "testing/peer_session.h"

namespace lum_document::testing {

inline constexpr std::uint16_t kEvaluationOp = 3212;
inline constexpr std::uint32_t kDictionaryFunc = 0x99999999;

// The server's answer for one view point of an evaluation request.
struct Verdict {
    Verdict(std::uint32_t id, std::uint32_t flag = 1, std::uint32_t parentId = 0, std::string parentRoute = {},
            std::string path = {})
        : id(id), flag(flag), parentId(parentId), parentRoute(std::move(parentRoute)), path(std::move(path)) {}
    std::uint32_t id;
    std::uint32_t flag;
    std::uint32_t parentId;
    std::string parentRoute;
    std::string path;
};

// The answer rule of the evaluations of one table ("S.<table>"): each step answers one request with
// its verdicts, in order; the last step answers every later request.
inline std::string EvaluationRule(const std::string& table, const std::vector<std::vector<Verdict>>& steps) {
    using lumvw::testing::Field;
    using lumvw::testing::Le32;
    lumvw::testing::AnswerRule rule("eval " + table, kEvaluationOp);
    rule.Match(364, Field(table, 40));
    for (std::size_t s = 0; s < steps.size(); ++s) {
        if (s > 0) {
            rule.Then();
        }
        std::string items;
        for (const Verdict& v : steps[s]) {
            items += Le32(v.id) + Le32(v.flag) + Le32(v.parentId) + Le32(0) + Field("", 80) + Field(v.parentRoute, 80) +
                     Field("", 40) + Le32(0) + Field(v.path, 80);
        }
        rule.Answer(static_cast<std::uint32_t>(408 + items.size())).Bytes(408, items);
    }
    return rule.str();
}

// A refusal of every evaluation of the table.
inline std::string RefusedEvaluationRule(const std::string& table) {
    lumvw::testing::AnswerRule rule("refuse " + table, kEvaluationOp);
    rule.Match(364, lumvw::testing::Field(table, 40));
    rule.Answer(400).ServerError(8, "LUM0008E", "no such table");
    return rule.str();
}

// ---- Route lists of the dictionary ---------------------------------------------------------------

inline constexpr std::uint16_t kRouteOp = 3209;
inline constexpr std::uint16_t kParentRouteOp = 3213;

struct Candidate {
    Candidate(std::string route, std::string comment = {}, std::string heading = {})
        : route(std::move(route)), comment(std::move(comment)), heading(std::move(heading)) {}
    std::string route, comment, heading;
};

// The route list of view point `viewPoint` to table "S.<table>" narrowed by `filter` (any filter
// when null): one record per candidate, fields of 80, 40, 40, 260, 40, 40 and 52 bytes.
inline std::string RouteRule(std::uint32_t viewPoint, const std::string& table,
                             const std::vector<Candidate>& candidates, const char* filter = nullptr) {
    using lumvw::testing::AnswerRule;
    using lumvw::testing::Field;
    AnswerRule rule("routes " + table + std::to_string(viewPoint) + (filter ? filter : ""), kRouteOp);
    rule.Match(324, Field("S", 40) + Field(table, 40));
    if (filter != nullptr) {
        rule.Match(404, Field(filter, 80));
    }
    rule.Match(484, lumvw::testing::Le32(viewPoint));
    std::string bytes;
    for (const Candidate& c : candidates) {
        bytes += Field(c.route, 80) + Field("", 40) + Field("", 40) + Field(c.comment, 260) + Field("", 40) +
                 Field("", 40) + Field("", 52);
    }
    rule.Block(static_cast<std::uint32_t>(328 + bytes.size()))
        .I16(40, 0)
        .I16(34, static_cast<std::int16_t>(candidates.size()))
        .I16(38, 552)
        .I16(312, static_cast<std::int16_t>(candidates.size()))
        .U32(324, static_cast<std::uint32_t>(candidates.size()));
    rule.Bytes(328, bytes);
    std::string out = rule.str();
    // The heading of a route is its parent's route text.
    for (const Candidate& c : candidates) {
        if (c.heading.empty()) {
            continue;
        }
        AnswerRule parent("parent " + c.route, kParentRouteOp);
        parent.Match(404, c.route + '\0');
        const std::string record = Field("P", 80) + std::string(420, '\0') + Field(c.heading, 52);
        parent.Block(static_cast<std::uint32_t>(328 + record.size()))
            .I16(40, 0)
            .I16(34, 1)
            .I16(38, 552)
            .I16(312, 1)
            .U32(324, 1);
        parent.Bytes(328, record);
        out += parent.str();
    }
    return out;
}

// No candidate has parents.
inline std::string NoParents() {
    lumvw::testing::AnswerRule rule("no parents", kParentRouteOp);
    rule.Block(328).I16(40, 0).I16(34, 0).I16(38, 552).I16(312, 0).U32(324, 0);
    return rule.str();
}

// One evaluation request as the peer received it: its table and its (view point, route) pairs.
struct Request {
    std::string table;
    std::vector<std::pair<std::uint32_t, std::string>> points;
    bool operator==(const Request&) const = default;
};

inline std::string FieldText(const std::string& bytes, std::size_t at, std::size_t width) {
    if (bytes.size() < at + width) {
        return {};
    }
    const std::string field = bytes.substr(at, width);
    return field.substr(0, field.find('\0'));
}

inline std::uint32_t FieldU32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) {
        v = (v << 8) | static_cast<unsigned char>(bytes.size() > at + k ? bytes[at + k] : 0);
    }
    return v;
}

inline std::ostream& operator<<(std::ostream& out, const Request& r) {
    out << r.table << ":";
    for (const auto& [id, route] : r.points) {
        out << " " << id << "/" << route;
    }
    return out;
}

// A control point of the test: type, view point, routes by table and display columns (id, type).
struct Spec {
    using Routes = std::vector<std::pair<std::string, std::string>>;
    using Columns = std::vector<std::pair<std::uint32_t, unsigned short>>;
    Spec(std::uint32_t viewPoint, std::string heading, unsigned short type = 0, Routes routes = {},
         Columns columns = {{1, 2}})
        : viewPoint(viewPoint), heading(std::move(heading)), type(type), routes(std::move(routes)),
          columns(std::move(columns)) {}
    std::uint32_t viewPoint;
    std::string heading;
    unsigned short type;
    Routes routes;
    Columns columns;
};

template <class P = PlainPoint, class C = PlainColumn> P* Make(const Spec& spec, int* destroyed) {
    PointSpec plain{spec.viewPoint, spec.heading, spec.routes, {}};
    for (const auto& [id, type] : spec.columns) {
        plain.columns.push_back({id, spec.heading + std::to_string(id)});
    }
    P* point = MakePoint<P, C>(plain, destroyed);
    point->SetData(spec.viewPoint, LUMCString(spec.heading), 0, spec.type, 0);
    std::size_t k = 0;
    for (CQDELDisprayColObjectNew* column : ColumnsOf(point)) {
        column->SetData(column->GetId(), column->GetHead(), spec.columns[k++].second, point);
    }
    return point;
}

class PlacementTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kServerVersion = 80000000;

    // A session on a peer with `rules` in front of the road fixture; null when the logon failed.
    CZovEdizSession* Session(const std::string& rules = {}) { return logon_.Open(kServerVersion, rules); }

    // The evaluation requests the peer received, in order.
    std::vector<Request> Requests() {
        std::vector<Request> out;
        if (logon_.StartedPeer() == nullptr) {
            return out;
        }
        for (const auto& r : logon_.Peer().log().Of(serverpeer::RecordKind::kBlock)) {
            if (r.func != kDictionaryFunc || r.op != kEvaluationOp) {
                continue;
            }
            Request request{FieldText(r.bytes, 364, 40), {}};
            const std::uint32_t count = FieldU32(r.bytes, 404);
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::size_t at = 408 + 300 * i;
                request.points.push_back({FieldU32(r.bytes, at), FieldText(r.bytes, at + 16, 80)});
            }
            out.push_back(request);
        }
        return out;
    }
    std::size_t RequestCount() { return logon_.BlocksAsked(kDictionaryFunc, kEvaluationOp); }

    // A data item of parent table `parent` in the layout's data list.
    static void AddData(CQDEPLayoutNew& layout, const std::string& id, const std::string& parent) {
        layout.GetDataList()->GetDataArray()->Add(MakeItem(id, "S.T" + id, parent));
    }

    // A new control point on the rows (1), the columns (2) or in the conditions (3).
    CQDELAdminPointObjectNew* Put(CQDEPLayoutNew& layout, int axis, const Spec& spec) {
        auto* point = Make(spec, &destroyed_);
        if (axis == 1) {
            Place(*layout.GetRowList(), point);
        } else if (axis == 2) {
            Place(*layout.GetColumnList(), point);
        } else {
            AddPointCondition(layout, point);
        }
        return point;
    }

    int InternalError(CZovEdizSession* session) {
        int code = 0;
        LUMCString text;
        session->GetInternalErrorInfo(&code, &text);
        return code;
    }

    int destroyed_ = 0;

private:
    qv::testing::ScopedMachineRoot root_;
    lumd::testing::PeerSession logon_;
};

} // namespace lum_document::testing
