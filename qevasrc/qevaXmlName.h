// Element names of XML result files.
//
// Aggregation items and group items are written as elements named by their labels, and a label
// is any text the checks let through: "sum($v)", "rlen($a,3)", "1st", "!", "@x" are all labels but
// not XML names. qevaXmlElementName turns a label into a name: every character that may not stand
// at its place in an XML 1.0 name (the first character is a NameStartChar, the others NameChar;
// ":" is encoded too, so that no name is read as a prefixed one) is written as "_xHHHH_" with its
// Unicode code point in upper-case hex (eight digits above U+FFFF). A label that is a valid name
// comes back unchanged. Multi-byte characters are judged by their Unicode code point in the
// run's character code; a byte sequence that is no character there is encoded byte by byte.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>

// `label` in character code `charCode` (0 UTF-8, 1 Shift-JIS, 2 EUC) as an element name.
std::string qevaXmlElementName(std::string_view label, int32_t charCode);
