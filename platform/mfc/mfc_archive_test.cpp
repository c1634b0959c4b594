// The object archive: the length forms of strings and counts at their boundaries, the forms of
// object references (new and known classes, known objects, long indexes), and the refusal of what a
// file may hold but no writer writes.
#include "mfc_archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scoped_machine_root.h"

namespace {

// A linked node with one number and one reference, enough to build chains and cycles. The nodes do
// not own each other, so a test that loads them must take over every new node itself.
class CArchiveTestNode : public CObject {
    QV_DECLARE_SERIAL(CArchiveTestNode)
public:
    std::uint32_t value = 0;
    CArchiveTestNode* next = nullptr; // not owned
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar.WriteDWord(value);
            ar.WriteObject(next);
        } else {
            value = ar.ReadDWord();
            // The cast relies on ReadObject having checked the class; a null reference comes back
            // as null and ends the chain.
            next = static_cast<CArchiveTestNode*>(ar.ReadObject(QV_RUNTIME_CLASS(CArchiveTestNode)));
        }
    }
};
QV_IMPLEMENT_SERIAL(CArchiveTestNode, CObject, 1)

class CArchiveTestOther : public CObject {
    QV_DECLARE_SERIAL(CArchiveTestOther)
};
// Related to the node class only through CObject, so it serves as the unexpected class and as one
// first met late in the index sequence.
QV_IMPLEMENT_SERIAL(CArchiveTestOther, CObject, 1)

std::string Word(std::uint16_t v) {
    // The list of two chars keeps zero bytes, which a C string would cut off.
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string DWord(std::uint32_t v) {
    return Word(static_cast<std::uint16_t>(v)) + Word(static_cast<std::uint16_t>(v >> 16));
}

template <class Body> std::string Stored(Body&& body) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    body(ar);
    // Needed before bytes() is taken: the destructor does not flush, and short output would still
    // sit in the archive's buffer.
    ar.Close();
    return file.bytes();
}

// The cause of the archive failure of `body` over `bytes`; -1 when none.
template <class Body> int CauseOf(const std::string& bytes, Body&& body) {
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    try {
        body(ar);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

TEST(CArchiveStrings, TheLengthPrefixTakesItsThreeFormsAtTheBoundaries) {
    struct Case {
        std::size_t length;
        // The empty string's prefix is built by count, because the literal "\0" would convert to
        // an empty std::string. From 65534 on the prefix takes seven bytes: 0xFF, the WORD and the
        // DWORD.
        std::string prefix;
    } const cases[] = {
        {0, std::string(1, '\0')},
        {254, "\xFE"},
        {255, "\xFF" + Word(255)},
        {65533, "\xFF" + Word(65533)},
        {65534, "\xFF" + Word(0xFFFF) + DWord(65534)},
        {70000, "\xFF" + Word(0xFFFF) + DWord(70000)},
    };
    for (const Case& c : cases) {
        const std::string text(c.length, 'x');
        const std::string bytes = Stored([&](CArchive& ar) { ar.WriteString(text); });
        EXPECT_EQ(bytes, c.prefix + text) << c.length;
        CMemFile file(bytes);
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(ar.ReadString(), text) << c.length;
    }
}

TEST(CArchiveStrings, ATextOfSixteenBitCharactersReadsBackInTheCodePage) {
    qv::testing::ScopedMachineRoot root; // no code-page setting: 932
    // U+3042 HIRAGANA A and "A", announced by 0xFF 0xFFFE; the length counts characters.
    const std::string bytes = "\xFF" + Word(0xFFFE) + "\x02" + std::string("\x42\x30\x41\x00", 4);
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    // The expected literal is in two parts because the hex escape would otherwise take in the "A"
    // as another digit.
    EXPECT_EQ(ar.ReadString(), "\x82\xA0"
                               "A");
}

TEST(CArchiveCounts, ACountFromFFFFTakesTheLongForm) {
    struct Case {
        std::uint32_t count;
        std::string bytes;
    } const cases[] = {{0, Word(0)},
                       {0xFFFE, Word(0xFFFE)},
                       {0xFFFF, Word(0xFFFF) + DWord(0xFFFF)},
                       {70000, Word(0xFFFF) + DWord(70000)}};
    // 0xFFFE still takes the short form here, unlike a string length, because counts have no
    // wide-text tag to avoid.
    for (const Case& c : cases) {
        EXPECT_EQ(Stored([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes) << c.count;
        CMemFile file(c.bytes);
        CArchive ar(&file, CArchive::load);
        EXPECT_EQ(ar.ReadCount(), c.count);
    }
}

// Class 1, objects 2 and 3; the second object names its class by index, the loop back by object index.
TEST(CArchiveReferences, NewAndKnownClassesAndObjectsShareOneIndexSequence) {
    CArchiveTestNode a, b;
    a.value = 7;
    a.next = &b;
    b.value = 8;
    b.next = &a;
    const std::string bytes = Stored([&](CArchive& ar) {
        ar.WriteObject(&a);
        ar.WriteObject(nullptr);
        ar.WriteObject(&b);
    });
    // Storing a writes its class as 1 and itself as 2, then its value 7. Its next, b, names class
    // 1 as 0x8001, becomes object 3, and refers back to a with the WORD 2. The null and the second
    // mention of b add the WORDs 0 and 3.
    const std::string expected = Word(0xFFFF) + Word(1) + Word(16) + "CArchiveTestNode" + DWord(7) + Word(0x8001) +
                                 DWord(8) + Word(2) + Word(0) + Word(3);
    EXPECT_EQ(bytes, expected);

    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> first(ar.ReadObject(QV_RUNTIME_CLASS(CArchiveTestNode)));
    auto* readA = static_cast<CArchiveTestNode*>(first.get());
    // The nested node was created by the same ReadObject call and nothing else owns it, so it gets
    // its own pointer. The later read of index 3 returns this same node and must not be owned
    // again.
    std::unique_ptr<CArchiveTestNode> readB(readA->next);
    EXPECT_EQ(readA->value, 7u);
    EXPECT_EQ(readB->value, 8u);
    EXPECT_EQ(readB->next, readA);
    EXPECT_EQ(ar.ReadObject(nullptr), nullptr);
    EXPECT_EQ(ar.ReadObject(QV_RUNTIME_CLASS(CArchiveTestNode)), readB.get()) << "the known object again";
}

// From index 0x7FFF on, object and class references take the WORD 0x7FFF and a DWORD.
TEST(CArchiveReferences, LargeIndexesTakeTheLongForm) {
    // Node i gets index i + 2, after class 1, so indexes pass 0x7FFF within the loop: nodes[32765]
    // is the first to need the long form. The class reference stays 0x8001 throughout.
    constexpr std::uint32_t kObjects = 40000;
    std::vector<CArchiveTestNode> nodes(kObjects);
    CArchiveTestOther other1, other2;
    const std::string bytes = Stored([&](CArchive& ar) {
        for (CArchiveTestNode& node : nodes)
            ar.WriteObject(&node);
        ar.WriteObject(&nodes[10]);    // index 12: short
        ar.WriteObject(&nodes.back()); // index 40001: long
        ar.WriteObject(&other1);       // new class 40002, object 40003
        ar.WriteObject(&other2);       // known class 40002: long
    });
    const std::string otherName = "CArchiveTestOther";
    const std::string tail = Word(12) + Word(0x7FFF) + DWord(40001) + Word(0xFFFF) + Word(1) +
                             Word(static_cast<std::uint16_t>(otherName.size())) + otherName + Word(0x7FFF) +
                             DWord(0x80000000u | 40002);
    // Stops the test here if the output is too short; the unsigned subtraction below would wrap.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);

    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    std::vector<std::unique_ptr<CObject>> read;
    for (std::uint32_t i = 0; i < kObjects; ++i)
        read.emplace_back(ar.ReadObject(QV_RUNTIME_CLASS(CArchiveTestNode)));
    // With a null expected class the reference is resolved by index alone; index 12 must give the
    // eleventh node read.
    EXPECT_EQ(ar.ReadObject(nullptr), read[10].get());
    EXPECT_EQ(ar.ReadObject(nullptr), read.back().get());
    read.emplace_back(ar.ReadObject(QV_RUNTIME_CLASS(CArchiveTestOther)));
    read.emplace_back(ar.ReadObject(QV_RUNTIME_CLASS(CArchiveTestOther)));
    EXPECT_TRUE(read.back()->IsKindOf(QV_RUNTIME_CLASS(CArchiveTestOther)));
    // read[kObjects] is the first object of the other class; the second shares its class entry but
    // must be a separate object.
    EXPECT_NE(read.back().get(), read[kObjects].get());
}

TEST(CArchiveRefusals, WhatNoWriterWritesGivesTheBadIndexCause) {
    const std::string node = Word(0xFFFF) + Word(1) + Word(16) + "CArchiveTestNode";
    // Deletes the result, so an input that is wrongly accepted shows up as a failed expectation
    // without also leaking the node.
    const auto readNode = [](CArchive& ar) { delete ar.ReadObject(QV_RUNTIME_CLASS(CArchiveTestNode)); };
    // Takes the count at its word and reads node by node. With 0xFFFFFFFF announced and one node
    // present, the second read meets the end of the data, so the failure comes at once and without
    // a large allocation.
    const auto readCountedNodes = [](CArchive& ar) {
        for (std::uint32_t n = ar.ReadCount(); n > 0; --n)
            delete ar.ReadObject(QV_RUNTIME_CLASS(CArchiveTestNode));
    };
    // The first read fills entry 1 with the class and entry 2 with the object, so the second can
    // name either one in the wrong role: 0x8002 asks for a class at 2, the WORD 1 for an object at
    // 1. The first node is held by a unique_ptr because the second read throws.
    const auto readTwoNodes = [](CArchive& ar) {
        std::unique_ptr<CObject> first(ar.ReadObject(QV_RUNTIME_CLASS(CArchiveTestNode)));
        delete ar.ReadObject(QV_RUNTIME_CLASS(CArchiveTestNode));
    };
    const auto readString = [](CArchive& ar) { ar.ReadString(); };
    struct Case {
        const char* name;
        std::string bytes;
        std::function<void(CArchive&)> read;
    } const cases[] = {
        {"an index not read yet", Word(5), readNode},
        {"a class index naming an object", node + DWord(1) + Word(0) + Word(0x8002), readTwoNodes},
        {"an object index naming a class", node + DWord(1) + Word(0) + Word(1), readTwoNodes},
        {"an unknown class name", Word(0xFFFF) + Word(1) + Word(5) + "CNone", readNode},
        {"another schema", Word(0xFFFF) + Word(2) + Word(16) + "CArchiveTestNode", readNode},
        {"an unexpected class", Word(0xFFFF) + Word(1) + Word(17) + "CArchiveTestOther", readNode},
        {"a truncated object", node + DWord(7).substr(0, 3), readNode},
        {"a huge count in a small file", Word(0xFFFF) + DWord(0xFFFFFFFF) + node + DWord(1) + Word(0),
         readCountedNodes},
        {"a string longer than the file", "\xFF" + Word(0xFFFF) + DWord(0x7FFFFFFF) + "abc", readString},
        {"a wide string longer than the file", "\xFF" + Word(0xFFFE) + "\xFF" + Word(0xFFFF) + DWord(0x7FFFFFFF),
         readString},
        {"the end of the file", "", readNode},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CauseOf(c.bytes, c.read), CArchiveException::badIndex) << c.name;
}

TEST(CArchiveRecords, ARecordHeadChecksItsTagAndHighestVersion) {
    const std::string head = Stored([](CArchive& ar) { ar.WriteRecordHead("DOCPAGE", 11); });
    // The tag is stored as a string, so its length 7 comes first. The literal is split because "D"
    // is a hex digit and would join the escape.
    EXPECT_EQ(head, "\x07"
                    "DOCPAGE" +
                        Word(11));
    // A version equal to the highest is accepted, and -1 shows that nothing was thrown. The next
    // two change one argument each, a highest version of 10 and another tag, and either is enough
    // for a refusal.
    EXPECT_EQ(CauseOf(head, [](CArchive& ar) { EXPECT_EQ(ar.ReadRecordHead("DOCPAGE", 11), 11); }), -1);
    EXPECT_EQ(CauseOf(head, [](CArchive& ar) { ar.ReadRecordHead("DOCPAGE", 10); }), CArchiveException::badIndex);
    EXPECT_EQ(CauseOf(head, [](CArchive& ar) { ar.ReadRecordHead("LAPO", 11); }), CArchiveException::badIndex);
}

} // namespace
