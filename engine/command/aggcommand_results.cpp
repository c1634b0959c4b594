// CQDESAggCommand: the description of the result table's columns that the page reads the result with.
#include "command/aggcommand.h"

namespace {

// Kind codes of the result columns.
constexpr long kOrderKind = 1;
constexpr long kNumberKind = 2;
constexpr long kDataKind = 9;

LUMCString TextAt(const CQDEZNewClass::TextList& list, unsigned int at) {
    return static_cast<int>(at) < list.GetSize() ? list.GetAt(static_cast<int>(at)) : LUMCString();
}
long NumberAt(const CQDEZNewClass::NumberList& list, unsigned int at) {
    return static_cast<int>(at) < list.GetSize() ? static_cast<long>(list.GetAt(static_cast<int>(at))) : 0;
}

} // namespace

// The NUM and SIDE lists are filled by the same pass that counts the columns; a shorter list (which
// that pass never leaves) describes its missing columns with an empty field rather than reading past
// its end.
int CQDESAggCommand::MakeResultColInfo(unsigned int numbers, unsigned int sides, unsigned int data, int page) {
    AddResultColInfo("ORD", kOrderKind, "", "", 0);
    for (unsigned int i = 1; i <= numbers; ++i) {
        LUMCString name;
        name.Format("NUM%u", i);
        AddResultColInfo(name, kNumberKind, "", TextAt(m_numcolfields, i - 1), NumberAt(m_numcollevels, i - 1));
    }
    for (unsigned int i = 1; i <= sides; ++i) {
        LUMCString name;
        name.Format("SIDE%u", i);
        AddResultColInfo(name, NumberAt(m_sidecoltypes, i - 1), "", TextAt(m_sidecolfields, i - 1),
                         NumberAt(m_sidecollevels, i - 1));
    }
    for (unsigned int j = 1; j <= data; ++j) {
        LUMCString name;
        if (page != 0)
            name.Format("DATA%dA%uA", page, j);
        else
            name.Format("DATA%uA", j);
        AddResultColInfo(name, kDataKind, "", "", 0);
    }
    return 1;
}

int CQDESAggCommand::AddResultColInfo(const char* name, long kind, const char* heading, const char* field, long level) {
    m_rescolnames.Add(LUMCString(name));
    m_rescoltypes.Add(static_cast<unsigned int>(kind));
    m_rescolheads.Add(LUMCString(heading));
    m_rescolfields.Add(LUMCString(field));
    m_rescollevels.Add(static_cast<unsigned int>(level));
    return 1;
}
