// Qualified table names: a schema name, a full stop and a table name in one text.
//
// The split is at the first full stop that is a whole character of the process's ANSI code page
// (the code-page stand-in of the platform layer), stepping as the ANSI next-character step does: a
// lead byte and the byte after it are one character, so the second byte of a double-byte character
// is never taken for a full stop. Without a full stop all of the text is the schema and the table is
// empty; a null or empty text gives two empty names. The caller's text is never changed.
#pragma once

#include <string>

namespace lumi {

struct QualifiedTable {
    std::string schema;
    std::string table;
};

QualifiedTable SplitQualifiedTable(const char* text);

} // namespace lumi

namespace lumi {

// The same split for the lists that take a name without a full stop as a table of no schema: the
// schema is empty and all of the text is the table.
QualifiedTable SplitTableFirst(const char* text);

} // namespace lumi
