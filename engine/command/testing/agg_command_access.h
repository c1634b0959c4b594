// Test access to the fields of the aggregation command object that the pass reads and fills.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command/aggcommand.h"

// The inputs Open sets before the pass.
class CQDESAggCommandTestAccess {
public:
    // Replaces the parent table list instead of extending it, so one command object can be
    // prepared again. Everything else, such as the statement text, result lists and head counts,
    // stays as the previous use left it.
    static void Prepare(CQDESAggCommand& c, int crossTable, int listBottom, const std::vector<std::string>& tables) {
        c.m_crosstable = crossTable;
        c.m_listbottom = listBottom;
        c.m_parenttables.RemoveAll();
        for (const std::string& t : tables)
            c.m_parenttables.Add(LUMCString(t));
        // Derived from the list just filled, so the two agree: two tables give 2, an empty vector
        // gives 0.
        c.m_partcount = static_cast<int>(tables.size());
    }
    // The list accessors return the command's own list by reference, so a test can fill it as well
    // as read it, and a held reference shows later changes while the command lives.
    static CQDEZNewClass::TextList& DataPaths(CQDESAggCommand& c) { return c.m_datapaths; }
    static CQDEZNewClass::TextList& RowDrillFields(CQDESAggCommand& c) { return c.m_rowdrillfields; }
    static CQDEZNewClass::TextList& ColumnHeadNames(CQDESAggCommand& c) { return c.m_colheadnames; }
    // Counts come back by value; read them again after a further run.
    static unsigned int ColumnHeads(CQDESAggCommand& c) { return c.m_colheadlevels; }
    static unsigned int RowHeads(CQDESAggCommand& c) { return c.m_rowheadlevels; }
    static int MakeAggCommand(CQDESAggCommand& c, int* status, CZovEdizDocPageNew* page, int index) {
        return c.MakeAggCommand(status, page, index);
    }
    // Returns a separate string, which keeps its text after ClearStatement.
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
    // The state the accessors and the result read work on, as a run leaves it.
    struct Result {
        // The defaults describe one part with no heads, sides or data fields, so a case names just
        // the values it depends on.
        int crossTable = 1, listBottom = 0, parts = 1;
        unsigned int columnHeads = 0, rowHeads = 0, sides = 0, data = 0;
        uint32_t option = 0, option2 = 0;
        std::vector<unsigned int> flags, levelOrder;
        std::vector<std::string> columnNames;
    };
    // Overwrites each field that Result covers, even those left at their defaults. The part count
    // is taken as given, without touching the parent table list, and a later Prepare replaces it
    // along with the first two values.
    static void Set(CQDESAggCommand& c, const Result& r) {
        c.m_crosstable = r.crossTable;
        c.m_listbottom = r.listBottom;
        c.m_partcount = r.parts;
        c.m_colheadlevels = r.columnHeads;
        c.m_rowheadlevels = r.rowHeads;
        c.m_sidefields = r.sides;
        c.m_datafields = r.data;
        c.m_optioninf = r.option;
        c.m_optioninf2 = r.option2;
        // Emptied first because Add appends: flags {1} set after {0, 2} would otherwise leave
        // three entries. The two lists below follow the same rule.
        c.m_suppinfo.RemoveAll();
        for (unsigned int f : r.flags)
            c.m_suppinfo.Add(f);
        c.m_levelorder.RemoveAll();
        for (unsigned int l : r.levelOrder)
            c.m_levelorder.Add(l);
        c.m_columnnames.RemoveAll();
        for (const std::string& n : r.columnNames)
            c.m_columnnames.Add(LUMCString(n));
    }
    // The command's third argument is fixed at null, so cases using this call cover that form
    // alone.
    static int GetHeadLabel(CQDESAggCommand& c, int levels, unsigned int* status) {
        return c.GetHeadLabel(levels, status, nullptr);
    }
    static int SetSuppInfo(CQDESAggCommand& c, CZovEdizSession* s, int lastpart) { return c.SetSuppInfo(s, lastpart); }
    static int MakeResultColInfo(CQDESAggCommand& c, unsigned int n, unsigned int s, unsigned int d, int page) {
        return c.MakeResultColInfo(n, s, d, page);
    }
    static int CrossTable(CQDESAggCommand& c) { return c.m_crosstable; }
    static int ListBottom(CQDESAggCommand& c) { return c.m_listbottom; }
    static CQDEZNewClass::TextList& ResultColumnHeads(CQDESAggCommand& c) { return c.m_rescolheads; }
    static CQDEZNewClass::TextList& ColumnDrillFields(CQDESAggCommand& c) { return c.m_coldrillfields; }
    static CQDEZNewClass::NumberList& ColumnDrillLevels(CQDESAggCommand& c) { return c.m_coldrilllevels; }
    // Changes these three counts and leaves the data field count, flags and level order alone.
    // Call it after Set, which would overwrite all three.
    static void Heads(CQDESAggCommand& c, unsigned int columns, unsigned int rows, unsigned int sides) {
        c.m_colheadlevels = columns;
        c.m_rowheadlevels = rows;
        c.m_sidefields = sides;
    }
};
