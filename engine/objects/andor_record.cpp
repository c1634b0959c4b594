// The records of an AND/OR condition tree: "ANDOROBJ" (the connective), "ANDOROBD" (a leaf, with
// its target's unique id) and "ANDOROBG" (a group, with each operand's class-name chain and record).
//
// Nothing numbers the nodes (the page numbers only its own objects), so their unique-id lines carry
// the id they have, 0. Reading a group rebuilds the parent links of its subtree; the page links the
// leaves to their targets by id once the whole page is read. A document is outside input: a group
// refuses an operand count that the rest of the stream cannot hold and a nesting deeper than
// kDeepestNesting, so that a damaged file can exhaust neither memory nor the stack.
#include <fstream>
#include <memory>

#include "andor_internal.h"
#include "dump_scope.h"
#include "objects/record_io.h"

namespace {

using lumo::andor::Node;

// The fewest bytes one operand takes in a stream: the class-name line of a leaf (NUL,
// "::CQDEOANDORObjectDataNew", NUL), then its record: the unique-id line, the tag ("ANDOROBD" between
// NULs), the version and target-id lines, and the connective's record (unique id, tag, version,
// connective). Groups take more.
constexpr std::streamoff kSmallestOperand = 27 + (2 + 10 + 2 + 2) + (2 + 10 + 2 + 2);

// Groups read inside groups, deepest first; one reading thread at a time per stream.
constexpr int kDeepestNesting = 256;
thread_local int g_readingDepth = 0;

// One more level of groups being read on this thread; code 76 beyond the deepest.
class NestingLevel {
public:
    NestingLevel() {
        if (g_readingDepth >= kDeepestNesting)
            lumo::ThrowRecordError(lumo::kCodeBadRecord);
        ++g_readingDepth;
    }
    ~NestingLevel() { --g_readingDepth; }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
};

// A new operand of `group` read from the stream: it belongs to the group once appended.
template <class Operand>
void ReadOperand(std::fstream* stream, short mode, CQDEOANDORObjectGroupNew* group, LUMCArray<void*, void*>* operands) {
    auto operand = std::make_unique<Operand>();
    operand->Serialize2(stream, mode);
    operand->SetLeftObject(group);
    operands->Add(operand.release());
}

} // namespace

void CQDEOANDORObjectNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectNew::Serialize2");
    CZovedizObject::Serialize2(stream, mode);
    if (mode == 1) {
        lumo::RecordWriter w(*stream);
        w.FixedPart(lumo::kTagAndOr);
        w.Int(m_iAndOr);
    } else {
        lumo::RecordReader r(*stream);
        r.Part(lumo::kTagAndOr, lumo::kFixedVersionHighest);
        m_iAndOr = r.Int();
    }
}

// The target's id is the one the page gave it for this save; a leaf without a target writes the
// "none" id, which no object of a page carries.
void CQDEOANDORObjectDataNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectDataNew::Serialize2");
    CAndOrItem::Serialize2(stream, mode);
    if (mode == 1) {
        lumo::RecordWriter w(*stream);
        w.FixedPart(lumo::kTagAndOrData);
        m_uTargetObjectUID = m_pTargetObject != nullptr ? m_pTargetObject->GetUID() : ZOV_NONE_ID;
        w.UInt(m_uTargetObjectUID);
    } else {
        lumo::RecordReader r(*stream);
        r.Part(lumo::kTagAndOrData, lumo::kFixedVersionHighest);
        m_uTargetObjectUID = r.UInt();
    }
    m_AndOrObject.Serialize2(stream, mode);
}

void CQDEOANDORObjectGroupNew::Serialize2(std::fstream* stream, short mode) {
    LUMO_DUMP_SCOPE("CQDEOANDORObjectGroupNew::Serialize2");
    CAndOrGroup::Serialize2(stream, mode);
    if (mode == 1) {
        lumo::RecordWriter w(*stream);
        w.FixedPart(lumo::kTagAndOrGroup);
        w.Int(m_arrRightObjects.GetSize());
        for (void* operand : m_arrRightObjects) {
            w.Text(Node(operand)->GetClassNameA());
            Node(operand)->Serialize2(stream, mode);
        }
        w.Int(m_iNotFlag);
    } else {
        const NestingLevel level;
        lumo::RecordReader r(*stream);
        r.Part(lumo::kTagAndOrGroup, lumo::kFixedVersionHighest);
        const std::int32_t count = r.Int();
        const std::streamoff left = lumo::RemainingBytes(*stream);
        if (count < 0 || (left >= 0 && count > left / kSmallestOperand))
            lumo::ThrowRecordError(lumo::kCodeBadRecord);
        for (std::int32_t i = 0; i < count; ++i) {
            const LUMCString chain = r.Text();
            if (chain.Find(lumo::andor::kLeafClass) >= 0) {
                ReadOperand<CQDEOANDORObjectDataNew>(stream, mode, this, &m_arrRightObjects);
            } else if (chain.Find(lumo::andor::kGroupClass) >= 0) {
                ReadOperand<CQDEOANDORObjectGroupNew>(stream, mode, this, &m_arrRightObjects);
            } else {
                DeleteContents();
                lumo::ThrowRecordError(lumo::kCodeBadRecord);
            }
        }
        m_iNotFlag = r.Int();
    }
    m_AndOrObject.Serialize2(stream, mode);
}
