// The object root: the class test on chains of the object model, the unique-id line in a document
// stream, and copies.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "objects/zovedizobject.h"
#include "objects_test_support.h"
#include "objects/record_io.h"

namespace {

using lumo::testing::RaisedBy;

// An object whose constructors appended the given elements after the root's.
class ChainObject : public CZovedizObject {
public:
    // The root's constructor has already put "CZovedizObject::" first, so {"CDataItem::"} gives
    // "CZovedizObject::CDataItem::". The "::" has to come with each element; nothing here adds it.
    explicit ChainObject(std::initializer_list<const char*> elements) {
        for (const char* element : elements)
            m_strClassName += element;
    }
    void MarkDestroyed() { m_strClassName += "DELETED::"; }
};

// IsKindOf is a case-sensitive substring search over the whole chain, not a comparison of
// elements. So a prefix of a class name matches, a name longer than the chain cannot, and an empty
// name is found at position 0 of every chain, even the root's.
TEST(ZovedizObjectTest, IsKindOfSearchesTheChainAsPassed) {
    ChainObject timeColumn({"CQDELDisprayColObjectNew::", "CQDELDisplayTimeObjectNew::"});
    ChainObject timeTemplate(
        {"CControlPoint::", "CQDELAdminPointObjectNew::", "CQDELTimePointObjectNew::", "CQDELTimeTemplateObjectNew::"});
    ChainObject groupNode({"CAndOrGroup::", "CQDEOANDORObjectGroupNew::"});
    ChainObject root({});
    struct Case {
        const CZovedizObject& object;
        const char* name;
        int kind;
    } const cases[] = {
        {timeColumn, "CQDELDisprayColObjectNew", 1},
        {timeColumn, "CQDELDisplayTimeObjectNew", 1},
        {timeColumn, "CQDELTimePointObjectNew", 0},
        {timeTemplate, "CQDELTimePointObjectNew", 1},
        {timeTemplate, "CControlPoint", 1},
        {timeTemplate, "CDataItem", 0},
        {groupNode, "CQDEOANDORObjectGroup", 1}, // a prefix of the class name
        {groupNode, "CQDEOANDORObjectDataNew", 0},
        {groupNode, "cqdeoandorobjectgroupnew", 0}, // case counts
        {root, "CZovedizObject", 1},
        {root, "CZovedizObject::CControlPoint", 0},
        {timeColumn, "", 1},
        {timeTemplate, "", 1},
        {groupNode, "", 1},
        {root, "", 1},
        {root, "DELETED", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object.IsKindOf(c.name), c.kind) << c.object.GetClassNameA().bytes() << " / " << c.name;

    timeTemplate.MarkDestroyed();
    EXPECT_EQ(timeTemplate.IsKindOf("DELETED"), 1);
    EXPECT_EQ(timeTemplate.IsKindOf("CQDELTimeTemplateObjectNew"), 1) << "the mark only adds";
    EXPECT_EQ(root.GetClassNameA().bytes(), "CZovedizObject::");
}

TEST(ZovedizObjectTest, CopiesTakeChainAndUniqueId) {
    ChainObject source({"CDataItem::"});
    source.SetUID(41);
    // The copy is a plain CZovedizObject, yet it keeps the longer chain, because the chain is data
    // of the base and not derived from the object's type.
    const CZovedizObject copy(source);
    EXPECT_EQ(copy.GetClassNameA().bytes(), "CZovedizObject::CDataItem::");
    EXPECT_EQ(copy.GetUID(), 41u);

    ChainObject target({"CGroupObject::"});
    // ChainObject's implicit assignment runs CZovedizObject::operator=, which replaces the chain,
    // so "CGroupObject::" is gone.
    target = source;
    EXPECT_EQ(target.GetClassNameA().bytes(), "CZovedizObject::CDataItem::") << "the target takes the source's chain";
    EXPECT_EQ(target.GetUID(), 41u);
    EXPECT_EQ(CZovedizObject().GetUID(), 0u);
}

TEST(ZovedizObjectTest, UniqueIdLineInADocumentStream) {
    qv::testing::TempDir dir;
    const std::string path = dir.Path("page.doc");
    // Serialize2 casts the id to a signed 32-bit number, so 2147483647 is the largest id written
    // as itself and 0xFFFFFFFF becomes -1; reading casts -1 back.
    struct Case {
        unsigned uid;
        const char* line;
    } const cases[] = {{2, "2\n"}, {0, "0\n"}, {2147483647u, "2147483647\n"}, {0xFFFFFFFFu, "-1\n"}};
    for (const Case& c : cases) {
        {
            // The inner scope closes the stream, so the bytes are in the file before ReadFile
            // looks.
            std::fstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
            CZovedizObject object;
            object.SetUID(c.uid);
            object.Serialize2(&out, 1);
        }
        EXPECT_EQ(qv::testing::ReadFile(path), c.line);
        std::fstream in(path, std::ios::in | std::ios::binary);
        CZovedizObject back;
        back.Serialize2(&in, 0);
        EXPECT_EQ(back.GetUID(), c.uid) << c.line;
    }

    // A code of -1 stands for a read that raised nothing. Leading whitespace is skipped, but the
    // number needs whitespace behind it: "7x" stops at the x and "7" meets the end of the stream,
    // so both raise 76.
    struct Read {
        const char* bytes;
        int code;
        unsigned uid;
    } const reads[] = {{" 7\n", -1, 7}, {"\n\t 12\n", -1, 12}, {"7x\n", 76, 0}, {"", 76, 0}, {"7", 76, 0}};
    for (const Read& r : reads) {
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << r.bytes;
        }
        std::fstream in(path, std::ios::in | std::ios::binary);
        CZovedizObject back;
        // Mode 2 reads just as 0 does, since Serialize2 writes for mode 1 alone.
        EXPECT_EQ(RaisedBy([&] { back.Serialize2(&in, 2); }).code, r.code) << r.bytes;
        // Int raises before its result is assigned to the id, so the constructor's 0 remains.
        EXPECT_EQ(back.GetUID(), r.uid) << r.bytes << ": a damaged line changes nothing";
    }
}

} // namespace
