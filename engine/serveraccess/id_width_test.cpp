// Ids beyond the server's 32 bits, over loopback against the peer: the engine's id lists hold
// unsigned long, the wire holds u32, so an id of 2^32 or more would reach the server cut to another
// id. Every method that sends ids from such a list refuses it as it refuses any input the server
// cannot take: 0, nothing registered and nothing sent (no version query either). The same inputs
// with the id cut by hand do go out, so it is the id's width alone that stops the call.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "access_test_support.h"
#include "serveraccess/checkcol.h"
#include "serveraccess/command.h"
#include "serveraccess/dictionaryinfo.h"
#include "serveraccess/getinfo.h"

namespace lumi::testing {
namespace {

using IdList = CQDEICommand::IdList;
using NumberList = CQDEICommand::NumberList;
using TextList = CQDEICommand::TextList;

// Needs an unsigned long of 64 bits; with 32 bits the shift would be undefined and no id could be
// too wide.
constexpr unsigned long kTwoTo32 = 1UL << 32;

// List can't be deduced and must be named by the caller, while T comes from the braces. That is
// why the wrappers below fix both.
template <class List, class T> List ListOf(std::initializer_list<T> values) {
    List list;
    for (const T& v : values)
        list.Add(v);
    return list;
}
IdList Ids(std::initializer_list<unsigned long> ids) {
    return ListOf<IdList>(ids);
}
NumberList Numbers(std::initializer_list<unsigned int> numbers) {
    return ListOf<NumberList>(numbers);
}
TextList Texts(std::initializer_list<const char*> texts) {
    TextList list;
    for (const char* t : texts)
        list.Add(LUMCString(t));
    return list;
}

// The objects a call runs on, fresh per case.
struct Callee {
    CQDEICommand command;
    CQDEIGetInfo info;
    CQDEICheckCol check;
    CQDEIDictionaryInfo dictionary;
};

using Call = std::function<int(Callee&, void* cv, CQDEDRegisterMessage* messages, unsigned long id)>;

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The call receives the id to place in one of the method's lists.
struct Case {
    const char* name;
    Call call;
};
// Found by GoogleTest through the argument's type, so that a failing test shows the case's name
// instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Each case puts the id under test in a single list and uses small values elsewhere, so a refusal
// can be traced to that list. A method with two id lists has a case for each, since a check on one
// says nothing about the other.
const Case kCases[] = {
    {"CheckColPointId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         CQDEICheckCol::FlagList verdicts;
         CQDEICheckCol::IdList values, numbers;
         CQDEICheckCol::StringList first, second, third;
         return c.check.CheckCol(cv, m, Ids({id}), Texts({"R"}), "S.T", &verdicts, &values, &first, &second, &numbers,
                                 &third);
     }},
    {"CheckAdminPointPointId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         CQDEIGetInfo::NumberList results;
         // The id goes into the first list here, with 1 in the last; the next case keeps 31 in the
         // first and varies the last.
         return c.info.CheckAdminPoint(cv, m, Ids({id}), "S.T", Texts({"R"}), Ids({1}), &results);
     }},
    {"CheckAdminPointKind",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         CQDEIGetInfo::NumberList results;
         return c.info.CheckAdminPoint(cv, m, Ids({31}), "S.T", Texts({"R"}), Ids({id}), &results);
     }},
    {"EvalDateAggPointId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         int evaluable = 0;
         LUMCString schema("S"), table("T");
         CQDEIDictionaryInfo::UintList values = ListOf<CQDEIDictionaryInfo::UintList>({1u});
         CQDEIDictionaryInfo::UintList units = ListOf<CQDEIDictionaryInfo::UintList>({1u});
         IdList ids = Ids({id});
         TextList routes = Texts({"R"});
         // The schema and the table are passed apart here, not as one qualified name as in the
         // other calls that take a table.
         return c.dictionary.EvalDateAgg(cv, m, &evaluable, schema, table, values, units, ids, routes);
     }},
    {"SetDateAggInfoItemId", [](Callee& c, void* cv, CQDEDRegisterMessage* m,
                                unsigned long id) { return c.command.SetDateAggInfo(cv, m, Ids({id}), Ids({1})); }},
    {"SetSubTotalInfoPointId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         return c.command.SetSubTotalInfo(cv, m, Ids({id}), Texts({"T"}), Numbers({1}));
     }},
    {"SetCaseOptionPointId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         return c.command.SetCaseOption(cv, m, Ids({id}), Texts({"O"}), Numbers({1}));
     }},
    {"SetInOptionPointId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         return c.command.SetInOption(cv, m, Ids({id}), Texts({"O"}), Numbers({1}));
     }},
    {"GetFieldNamePointId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         TextList texts, names;
         NumberList codes;
         // The lists given here hold one element each, so that their lengths agree and the id is
         // the one thing that varies.
         return c.command.GetFieldName(cv, m, Ids({id}), "S.T", Ids({1}), Ids({0}), Numbers({0}), 1, 0, 1, Texts({"R"}),
                                       Numbers({0}), nullptr, &texts, &names, &codes);
     }},
    {"GetFieldNameExPointId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         TextList texts, names;
         NumberList codes;
         return c.command.GetFieldNameEx(cv, m, Ids({id}), "S.T", Ids({1}), Ids({0}), Numbers({0}), 1, 0, 1,
                                         Texts({"R"}), Numbers({0}), nullptr, Ids({1}), Numbers({1}), &texts, &names,
                                         &codes);
     }},
    {"GetDispColFldPointId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         TextList texts;
         return c.command.GetDispColFld(cv, m, Ids({id}), Texts({"R"}), "S.T", Ids({1}), Texts({}), Numbers({0}),
                                        nullptr, &texts);
     }},
    {"GetDispColFldDisplayColumnId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         TextList texts;
         // The point id stays at 7 and the id under test is a display column's, the second list
         // that this method sends.
         return c.command.GetDispColFld(cv, m, Ids({7}), Texts({"R"}), "S.T", Ids({id}), Texts({}), Numbers({0}),
                                        nullptr, &texts);
     }},
    {"CreateWhereInfoCategoryId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         // The point id is a plain argument of 7 here; it is the list of categories that holds the
         // id.
         return c.command.CreateWhereInfo(cv, m, 7u, "R", 0, Ids({id}), Numbers({1}));
     }},
    {"SetFreeCondCategoryId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         return c.command.SetFreeCond(cv, m, 7, LUMCString("C1"), LUMCString("R"), 0, LUMCString(""), 0, LUMCString(""),
                                      Ids({id}), Ids({1}));
     }},
    {"ChangeCodebyInfoCategoryId",
     [](Callee& c, void* cv, CQDEDRegisterMessage* m, unsigned long id) {
         return c.command.ChangeCodebyInfo(cv, m, 7u, "R", "", 0, "", 0, Ids({id}), Numbers({1}));
     }},
};

class IdWidthTest : public AccessTest, public ::testing::WithParamInterface<Case> {
protected:
    // Counts the blocks that the peer has logged so far, whatever their operation, so a version
    // query would be noticed too.
    size_t Requests() const { return peer_->log().Count(serverpeer::RecordKind::kBlock); }
};

TEST_P(IdWidthTest, AnIdBeyond32BitsIsRefusedBeforeAnythingIsSent) {
    // A server new enough for every gate, so that a gated call would go on to send its elements.
    StartServer("[server]\nversion = 50200010\n");
    AllowUnmatched(); // the in-range calls meet no rule: only that they send counts here
    // Starting the server and logging on may already have sent blocks, so the count is taken after
    // that and compared with it.
    const size_t logon = Requests();
    // Cut to 32 bits these would become 5, 0 and 0xFFFFFFFF. The first and the last are sent in
    // the loop below, so a cut id would look like a valid one to the server.
    for (const unsigned long id : {kTwoTo32 + 5, kTwoTo32, ~0UL}) {
        // New objects for each id, so that nothing kept by one call can decide the outcome of the
        // next.
        Callee callee;
        EXPECT_EQ(GetParam().call(callee, cv(), &messages_, id), 0) << std::hex << id;
        EXPECT_EQ(Requests(), logon) << std::hex << id << " went out as " << static_cast<uint32_t>(id);
        EXPECT_EQ(Message(), "") << std::hex << id;
    }
    // 0xFFFFFFFF is the largest id that fits, and together with 2^32 above it pins the limit from
    // both sides.
    for (const unsigned long id : {5UL, 0xFFFFFFFFUL}) {
        const size_t before = Requests();
        Callee callee;
        // The result is ignored because no rule answers the request, so the call may well fail
        // after sending.
        GetParam().call(callee, cv(), &messages_, id);
        // Asks for more blocks than before, not for an exact number, as a method may send a
        // version query or several elements.
        EXPECT_GT(Requests(), before) << std::hex << id << ": the same inputs with an id of 32 bits are sent";
    }
}

// Names each test after its case, so that a failure reads as CheckColPointId and not as an index.
INSTANTIATE_TEST_SUITE_P(Calls, IdWidthTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace lumi::testing
