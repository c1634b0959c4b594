// Test support: the records of a SESTRREQ as the relay sends them, from a short description of
// its conditions; every record but the last has contflg bit 0 set. A value larger than a record,
// which the relay never sends, goes in pieces as the server splits the values of its answers
// (0x10 on every piece that continues, 0x20 on the last), each piece alone in its record.
#pragma once

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "al_aprdata.h"

namespace qv::ezrsv::testing {

struct CondValue {
    int32_t kind;
    std::string a; // the value text, or the from-date / from-time
    std::string b; // the to-date / to-time
};

struct Cond {
    int32_t item;
    std::string name;
    int32_t type;
    int32_t logic;
    std::vector<CondValue> values;
};

struct SearchRequest {
    std::optional<std::string> from = "20071201000000";
    std::optional<std::string> to = "20071231235959";
    std::optional<std::string> dir = "";
    std::vector<Cond> conditions;
    std::optional<int32_t> count; // 0x6216 other than the number of conditions

    SearchRequest() = default;
    explicit SearchRequest(std::vector<Cond> c) : conditions(std::move(c)) {}
    SearchRequest&& From(std::optional<std::string> v) && {
        from = std::move(v);
        return std::move(*this);
    }
    SearchRequest&& To(std::optional<std::string> v) && {
        to = std::move(v);
        return std::move(*this);
    }
    SearchRequest&& Dir(std::optional<std::string> v) && {
        dir = std::move(v);
        return std::move(*this);
    }
    SearchRequest&& Count(int32_t v) && {
        count = v;
        return std::move(*this);
    }
};

// The records in host order.
std::vector<std::unique_ptr<APRDATA>> SearchRecords(const SearchRequest& request);

} // namespace qv::ezrsv::testing
