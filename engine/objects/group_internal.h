// What the dictionary groups share inside LUM_O_9000 with their tests: the tree that the data items
// of a group form through their joins, the split of an entry's date texts, and the filling of an entry's
// information (the group's own, a control point's and a data item's).
//
// The tree. The dictionary lists the items in walk order, each with its level: a level-0 item at
// the top and every deeper item under the nearest open item above it. The walk keeps a stack of
// open parents: an item whose next row lies deeper is pushed, a drop by d takes d parents off. Rows that break the
// dictionary's shape (a first row above level 0, a rise by more than one, a drop by more than the open parents) are
// still placed: with no open parent an item goes to the top, and a drop never takes off more than the stack holds. So
// every item is placed exactly once, and each has one owner (the top list or its parent).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "controlpoint_internal.h"
#include "lumcstring.h"

namespace lumo {

// Calls `toTop(item)` or `toParent(parent, item)` for every item in order. REQUIRES
// items.size() == levels.size().
template <class Item, class ToTop, class ToParent>
void ArrangeByLevel(const std::vector<Item*>& items, const std::vector<unsigned long>& levels, ToTop&& toTop,
                    ToParent&& toParent) {
    std::vector<Item*> open;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (levels[i] == 0 || open.empty())
            toTop(items[i]);
        else
            toParent(open.back(), items[i]);
        if (i + 1 == items.size())
            break;
        if (levels[i + 1] > levels[i]) {
            open.push_back(items[i]);
        } else if (levels[i + 1] < levels[i]) {
            const unsigned long drop = levels[i] - levels[i + 1];
            open.resize(drop >= open.size() ? 0 : open.size() - drop);
        }
    }
}

// "YYYY/MM/DD" of an entry as three numbers, split as DivideDateText splits; blanks in front of a
// part are passed over as the C library's decimal conversion passes them ("2008/ 4/ 1").
inline void DivideEntryDateText(std::string_view text, int* first, int* second, int* third) {
    std::string compact;
    bool partStart = true;
    for (const char c : text) {
        if (partStart && (c == ' ' || (c >= '\t' && c <= '\r')))
            continue;
        partStart = c == '/';
        compact += c;
    }
    DivideDateText(compact, first, second, third);
}

// The outputs of the entry-information methods.
struct EntryOutputs {
    std::string* name;
    int* kind;
    std::string* third;
    int* year1;
    int* month1;
    int* day1;
    int* year2;
    int* month2;
    int* day2;
    std::string* last;
};

// The defaults first (they stand when the dictionary has no entry); then, when `request(&code, texts)` answers
// true, the dictionary's five texts: name, last text, first date, second date, third text. A kind other than 1
// or 2 keeps the default 1; `divide(text, year, month, day)` splits a date text.
template <class Request, class Divide>
void FillEntryInformation(const EntryOutputs& out, Request&& request, Divide&& divide) {
    out.name->clear();
    out.third->clear();
    out.last->clear();
    *out.kind = 1;
    *out.year1 = *out.month1 = *out.day1 = *out.year2 = *out.month2 = *out.day2 = 0;
    int32_t code = 0;
    LUMCString texts[5];
    if (!request(&code, texts))
        return;
    *out.name = texts[0].bytes();
    if (code == 1 || code == 2)
        *out.kind = code;
    *out.last = texts[1].bytes();
    divide(texts[2].bytes(), out.year1, out.month1, out.day1);
    divide(texts[3].bytes(), out.year2, out.month2, out.day2);
    *out.third = texts[4].bytes();
}

} // namespace lumo
