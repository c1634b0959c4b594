/*
 * Cuts a qualified name in two in one forward pass over its characters; SplitTableFirst reuses
 * that pass and then moves an undivided name from schema to table.
 */
#include "qualified_table.h"

#include <cstring>

#include "code_page.h"

namespace lumi {

QualifiedTable SplitQualifiedTable(const char* text) {
    QualifiedTable out;
    if (text == nullptr)
        return out;
    const uint32_t codePage = qv::platform::GetACP();
    const size_t length = std::strlen(text);
    size_t at = 0;
    while (at < length) {
        if (text[at] == '.') {
            out.schema.assign(text, at);
            out.table.assign(text + at + 1, length - at - 1);
            return out;
        }
        at += qv::platform::NextCharA(codePage, text + at, length - at);
    }
    out.schema.assign(text, length);
    return out;
}

} // namespace lumi

namespace lumi {

QualifiedTable SplitTableFirst(const char* text) {
    QualifiedTable out = SplitQualifiedTable(text);
    // A split drops at least the full stop, so equal lengths prove there was none. For an empty
    // text the swap changes nothing.
    if (text != nullptr && out.schema.size() == std::strlen(text))
        std::swap(out.schema, out.table); // no full stop: the split gave all of it to the schema
    return out;
}

} // namespace lumi
