// What the layout's tests share: data items and time points built in the test, and text arrays.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/layout.h"
#include "lumcarray.h"
#include "lumcstring.h"
#include "objects/datadetailobject.h"
#include "objects/timepoint.h"

namespace lum_document::testing {

using Texts = LUMCArray<LUMCString, LUMCString const&>;

inline Texts MakeTexts(const std::vector<std::string>& texts) {
    Texts out;
    for (const std::string& text : texts) {
        out.Add(LUMCString(text));
    }
    return out;
}

inline std::vector<std::string> Bytes(const Texts& texts) {
    std::vector<std::string> out;
    for (const LUMCString& text : texts) {
        out.push_back(text.bytes());
    }
    return out;
}

// Aggregation method SUM: a data item with a method needs no dictionary read to describe itself.
inline constexpr unsigned short kMethodSum = 0x101;

// A data item "<id>" of table `table` with parent table `parent`, heading "<id> head", of the given
// original data type, with a method set (so it answers without the dictionary) unless `method` is 0.
inline CQDELDataDetailObjectNew* MakeItem(const std::string& id, const std::string& table, const std::string& parent,
                                          unsigned short originalType = 3, unsigned short method = kMethodSum) {
    auto* item = new CQDELDataDetailObjectNew();
    item->SetData(LUMCString(id), LUMCString(table), LUMCString(id + " head"), 0, originalType, 1);
    item->SetPTID(LUMCString(parent));
    if (method != 0) {
        item->SetForm(method);
    }
    return item;
}

// Time control points (type 6) that the test owns; link them as it needs.
struct TimePoints : std::vector<std::unique_ptr<CQDELTimePointObjectNew>> {
    explicit TimePoints(int count) {
        for (int i = 0; i < count; ++i) {
            auto point = std::make_unique<CQDELTimePointObjectNew>();
            point->SetData(static_cast<unsigned long>(500 + i), LUMCString("T" + std::to_string(i)), 0, 6, 0);
            push_back(std::move(point));
        }
    }
};

} // namespace lum_document::testing
