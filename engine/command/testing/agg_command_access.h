// Test access to the fields of the aggregation command object that the pass reads and fills.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/aggcommand.h"

// The inputs Open sets before the pass.
class CQDESAggCommandTestAccess {
public:
    static void Prepare(CQDESAggCommand& c, int crossTable, int listBottom, const std::vector<std::string>& tables) {
        c.m_crosstable = crossTable;
        c.m_listbottom = listBottom;
        c.m_parenttables.RemoveAll();
        for (const std::string& t : tables)
            c.m_parenttables.Add(LUMCString(t));
        c.m_partcount = static_cast<int>(tables.size());
    }
    static CQDEZNewClass::TextList& DataPaths(CQDESAggCommand& c) { return c.m_datapaths; }
    static CQDEZNewClass::TextList& RowDrillFields(CQDESAggCommand& c) { return c.m_rowdrillfields; }
    static CQDEZNewClass::TextList& ColumnHeadNames(CQDESAggCommand& c) { return c.m_colheadnames; }
    static unsigned int ColumnHeads(CQDESAggCommand& c) { return c.m_colheadlevels; }
    static unsigned int RowHeads(CQDESAggCommand& c) { return c.m_rowheadlevels; }
    static int MakeAggCommand(CQDESAggCommand& c, int* status, CZovEdizDocPageNew* page, int index) {
        return c.MakeAggCommand(status, page, index);
    }
    static std::string Statement(CQDESAggCommand& c) { return c.m_aggcommand.bytes(); }
    static void ClearStatement(CQDESAggCommand& c) { c.m_aggcommand = ""; }
    static CQDEZNewClass::TextList& ColumnNames(CQDESAggCommand& c) { return c.m_columnnames; }
    static CQDEZNewClass::TextList& ResultColumnNames(CQDESAggCommand& c) { return c.m_rescolnames; }
    static CQDEZNewClass::NumberList& ResultColumnKinds(CQDESAggCommand& c) { return c.m_rescoltypes; }
    static CQDEZNewClass::TextList& ResultColumnFields(CQDESAggCommand& c) { return c.m_rescolfields; }
    static CQDEZNewClass::NumberList& LevelOrder(CQDESAggCommand& c) { return c.m_levelorder; }
    static unsigned int DataFields(CQDESAggCommand& c) { return c.m_datafields; }
    static unsigned int LabelFlevels(CQDESAggCommand& c) { return c.m_lumlflevels; }
    static unsigned int SideFields(CQDESAggCommand& c) { return c.m_sidefields; }
    static uint32_t OptionWord(CQDESAggCommand& c) { return c.m_optioninf; }
    static void Heads(CQDESAggCommand& c, unsigned int columns, unsigned int rows, unsigned int sides) {
        c.m_colheadlevels = columns;
        c.m_rowheadlevels = rows;
        c.m_sidefields = sides;
    }
};
