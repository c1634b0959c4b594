// The INTO clause of the aggregation statement: the result table's column definitions and, for the
// calculated data items, the LUMLBI text and its column format that the page's aggregation command
// object turns into the statement computing them.
#include <string>

#include "command/aggcommand.h"
#include "command/clauses.h"
#include "document/document.h"
#include "document/layout.h"
#include "document/lists.h"
#include "objects/datadetailobject.h"
#include "objects/docpage.h"

namespace {

constexpr long kVersionRkd = 30200000;      // the RKD column, and INTO <table> with its definitions
constexpr long kVersionRounding = 50200010; // " ROUNDING(r)" on the data columns

// The per-item arrays hold one entry per data item by contract; a shorter one reads as 0 rather
// than past its end.
template <class List> unsigned int At(const List& list, int index) {
    return index < list.GetSize() ? static_cast<unsigned int>(list.GetAt(index)) : 0;
}

// The column type of a type code, and whether the code allows rounding.
std::string ColumnType(unsigned int code, unsigned int precision, unsigned int scale, bool& rounding) {
    rounding = code < 6 || code > 9;
    const std::string digits = "(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
    switch (code) {
    case 1:
        return " SMALLINT";
    case 2:
        return " INTEGER";
    case 3:
        return " NUMERIC" + digits;
    case 4:
        return " DECIMAL" + digits;
    case 5:
        return " FLOAT";
    default:
        return {};
    }
}

std::string Rounding(unsigned int kind) {
    const int r = kind == 1 ? 0 : kind == 2 ? 9 : 5;
    return " ROUNDING(" + std::to_string(r) + ")";
}

// The calculated item's part of the LUMLBI text: each "?" of its format names the next item it
// uses, qualified by the EXP alias unless that item is calculated too. False for an empty format or
// a "?" beyond the used items.
bool Expression(CQDELDataDetailObjectNew* item, CQDEPDataListNew* list, std::string& out) {
    const std::string format = item->GetExpFormat().bytes();
    if (format.empty())
        return false;
    const int used = item->GetSizeUseDataObjects();
    int next = 0;
    size_t from = 0;
    for (size_t mark = format.find('?'); mark != std::string::npos; mark = format.find('?', from)) {
        if (next >= used)
            return false;
        CQDELDataDetailObjectNew* use = item->GetAtUseDataObjects(next++);
        if (use == nullptr)
            return false;
        out.append(format, from, mark - from);
        if (!use->IsExpObject())
            out += "EXP.";
        out += "DATA" + std::to_string(use->GetIndexOnDataField(list)) + "A";
        from = mark + 1;
    }
    out.append(format, from, std::string::npos);
    return true;
}

} // namespace

CQDESInto::CQDESInto(int crossTable, int listBottom, long serverVersion)
    : m_crossTable(crossTable), m_listBottom(listBottom), m_serverVersion(serverVersion) {}

int CQDESInto::SetCommand(CZovEdizDocPageNew* page, unsigned int numCount, unsigned int sideCount,
                          const WordList& precisions, const WordList& scales, const NumberList& typeCodes,
                          const NumberList& inTable, const WordList& charFlags, int charLength, const WordList& typed,
                          const WordList& rounding, int partNumber) {
    if (page == nullptr)
        return 0;
    CZovEdizDoc* document = page->GetDocumentPtr();
    const bool calc = document != nullptr && document->DoCalculate() != 0;
    std::string definitions = m_definitions.bytes();
    std::string lumlbi = "LUMLBI ";
    std::string format = "(";

    m_names.RemoveAll();
    if (m_crossTable != 0 || m_listBottom != 0) {
        definitions = "ORD";
        if (m_serverVersion >= kVersionRkd && m_listBottom == 0)
            definitions += ",RKD";
    }
    if (calc && m_crossTable != 0) {
        lumlbi += "EXP.ORD,EXP.RKD";
        format += "ORD,RKD";
    }
    for (unsigned int i = 1; i <= numCount; ++i) {
        const std::string name = "NUM" + std::to_string(i);
        definitions += "," + name + " INT NULL";
        if (calc) {
            lumlbi += ",EXP." + name;
            format += "," + name + " INT NULL";
        }
    }
    for (unsigned int i = 1; i <= sideCount; ++i) {
        const std::string name = "SIDE" + std::to_string(i);
        definitions += "," + name + " NULL";
        if (calc) {
            lumlbi += ",EXP." + name;
            format += "," + name + " NULL";
        }
        m_names.Add(LUMCString(name));
    }

    // Built up to a failing item, the definitions and names stay; the two texts are not stored.
    auto keep = [&] {
        if (!definitions.empty() && definitions.front() == ',')
            definitions.erase(0, 1);
        m_definitions = LUMCString(definitions);
        m_lumlbi = LUMCString(lumlbi);
        m_format = LUMCString(format);
    };
    CQDEPDataListNew* list = page->GetLayoutObject()->GetDataList();
    for (int j = 0; j < list->GetCount(); ++j) {
        CQDELDataDetailObjectNew* item = nullptr;
        list->GetObjectA(j, &item);
        if (item == nullptr)
            continue;
        const std::string n = std::to_string(j + 1);
        const bool inside = At(inTable, j) == 1;
        if (calc) {
            lumlbi += ",";
            format += ",";
        }
        const std::string name =
            partNumber == 0 || calc ? "DATA" + n + "A" : "DATA" + std::to_string(partNumber) + "A" + n + "A";
        m_names.Add(LUMCString(name));
        const bool calculated = item->IsExpObject() != 0;
        if (calculated) {
            if (!Expression(item, list, lumlbi)) {
                keep();
                return 0;
            }
            lumlbi += " AS " + name;
        } else if (inside) {
            definitions += "," + name;
            if (calc)
                lumlbi += "EXP." + name;
        } else if (calc) {
            lumlbi += "EXP." + name;
        }
        if (calc)
            format += name;

        // The column type goes to the format with calculated items, else to the definitions.
        std::string type;
        bool byTable = false;
        bool roundable = false;
        if (m_crossTable != 0 && At(charFlags, j) != 0) {
            type = " CHAR(" + std::to_string(charLength) + ")";
        } else if (m_crossTable != 0 || At(typed, j) != 0) {
            type = ColumnType(At(typeCodes, j), At(precisions, j), At(scales, j), roundable);
            byTable = true;
        }
        const bool toDefinitions = !calc && inside && !calculated;
        if (calc)
            format += type + " NULL";
        else if (toDefinitions)
            definitions += type + " NULL";
        if (calc && !calculated && inside)
            definitions += " NULL";
        if (byTable && roundable && m_serverVersion >= kVersionRounding) {
            const std::string option = Rounding(At(rounding, j));
            if (calc)
                format += option;
            else if (toDefinitions)
                definitions += option;
        }
    }
    format += ")";
    keep();

    if (auto* command = dynamic_cast<CQDESAggCommand*>(page->GetAggCommandObject())) {
        command->SetLumlbi(m_lumlbi);
        command->SetFormatForLumlbi(m_format);
    }
    return 1;
}

int CQDESInto::MakeCommand(LUMCString& out, int partNumber) const {
    if (m_definitions.IsEmpty())
        return 0;
    out = LUMCString("INTO PUMZ" + std::to_string(partNumber) + "(" + m_definitions.bytes() + ")");
    return 1;
}

int CQDESInto::MakeCommand(LUMCString& out, const LUMCString& table) const {
    if (m_definitions.IsEmpty())
        return 0;
    std::string text = "INTO " + table.bytes();
    if (m_serverVersion >= kVersionRkd || m_crossTable != 0)
        text += "(" + m_definitions.bytes() + ")";
    out = LUMCString(text);
    return 1;
}

void CQDESInto::GetColumnNames(TextList* names) const {
    if (names == nullptr)
        return;
    for (int i = m_names.GetSize() - 1; i >= 0; --i)
        names->InsertAt(0, m_names.GetAt(i));
}
