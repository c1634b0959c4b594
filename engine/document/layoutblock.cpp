// CQDEPLayoutNew: the block "LAD" of a document page, the layout's settings and texts with the blocks
// of its six lists in a fixed order. Every field is one line (record_io.h):
//
//   tag "LAD", version, option word (u32 from 17, the mapped u16 below), layout type (u16), null text,
//   heading, comment, automatic comment, "LDT", "LRT", "LCT", "LWT", time display type (u16), "PORC",
//   "TCT", ABC labels and borders (text arrays), ABC kind, two ABC texts, ABC value, template options 1
//   and 2, second option word (u16, bits 0x0002 and 0x0080 cleared below 19), large-master options 1
//   and 2; from 17 the relaxed column option; from 19 the two hint arrays; from 20 view mode and
//   spreadsheet source; from 23 template option 3.
//
// Reading refuses a block it cannot take before anything changes; a failure inside the lists or the
// fields after them leaves the six lists empty, so no half-read entry survives a failed load.
#include <cstdint>
#include <fstream>
#include <string>

#include "document/layout.h"
#include "list_support.h"
#include "objects/record_io.h"
#include "session/exception.h"

namespace {

// The versions from which the gated fields are carried.
constexpr std::uint16_t kWideOptionVersion = 17; // 32-bit option word, relaxed column option
constexpr std::uint16_t kHintVersion = 19;       // hint arrays, full second option word
constexpr std::uint16_t kViewModeVersion = 20;   // view mode, spreadsheet source
constexpr std::uint16_t kTemplate3Version = 23;  // template option 3

// Older readers know two option bits only at their 16-bit places.
std::uint16_t NarrowOptionWord(std::uint32_t word) {
    constexpr std::uint32_t kWideBit1 = 0x10000, kNarrowBit1 = 0x20;
    constexpr std::uint32_t kWideBit2 = 0x20000, kNarrowBit2 = 0x2000;
    if ((word & kWideBit1) != 0)
        word = (word & ~kWideBit1) | kNarrowBit1;
    else if ((word & kWideBit2) != 0)
        word = (word & ~kWideBit2) | kNarrowBit2;
    return static_cast<std::uint16_t>(word);
}

// Bits of the second option word that readers before 19 do not know.
constexpr std::uint16_t kOptionInf2BeforeHints = 0xff7d;

// The comment lines as long as they come.
constexpr int kWholeComment = 2147483647;
constexpr short kWriteMode = 1;

} // namespace

void CQDEPLayoutNew::Serialize2(std::fstream* stream, short mode) {
    if (mode == kWriteMode) {
        const std::uint16_t version = lum_document::ListSaveVersion(m_SaveCatalogVersion);
        SetSaveCatalogVersion(version);
        lum_document::RefuseListVersion(version);
        lumo::RecordWriter out(*stream);
        out.VersionedPart(lumo::kTagLayout, version);
        if (version >= kWideOptionVersion)
            out.UInt(m_OptionInf);
        else
            out.Word(NarrowOptionWord(m_OptionInf));
        out.Word(static_cast<std::uint16_t>(m_LayoutType));
        out.Text(m_NullString);
        out.Text(m_HeadingString);
        out.Text(m_CommentString);
        if (m_pSession != nullptr) {
            StringArray lines;
            GetAutoCreateCommentString(&lines, kWholeComment);
            std::string joined;
            for (const LUMCString& line : lines)
                joined += line.bytes();
            m_AutoCommentString = LUMCString(joined);
        }
        out.Text(m_AutoCommentString);
        m_DataList.Serialize2(stream, kWriteMode);
        m_RowList.Serialize2(stream, kWriteMode);
        m_ColumnList.Serialize2(stream, kWriteMode);
        m_CondList.Serialize2(stream, kWriteMode);
        out.Word(m_TimeDisplayType);
        m_OrCondList.Serialize2(stream, kWriteMode);
        m_TimeSpanList.Serialize2(stream, kWriteMode);
        out.Array(m_ABCList1);
        out.Array(m_ABCList2);
        out.Int(m_ABCKind);
        out.Text(m_ABCText1);
        out.Text(m_ABCText2);
        out.Int(m_ABCValue);
        out.Int(m_TemplateOption1);
        out.Int(m_TemplateOption2);
        out.Word(version >= kHintVersion ? m_OptionInf2
                                         : static_cast<std::uint16_t>(m_OptionInf2 & kOptionInf2BeforeHints));
        out.Int(m_HugeMasterOption1);
        out.Int(m_HugeMasterOption2);
        if (version >= kWideOptionVersion)
            out.Int(m_RelaxColnumOption);
        if (version >= kHintVersion) {
            out.Array(m_HintTableIds);
            out.Array(m_HintSentences);
        }
        if (version >= kViewModeVersion) {
            out.Int(m_ViewMode);
            out.Int(m_ExcelSource);
        }
        if (version >= kTemplate3Version)
            out.Int(m_TemplateOption3);
        return;
    }

    lumo::RecordReader in(*stream);
    const std::uint16_t version = lum_document::ReadListHead(in, lumo::kTagLayout);
    SetLoadCatalogVersion(version);
    m_OptionInf = version >= kWideOptionVersion ? in.UInt() : in.Word();
    m_LayoutType = in.Word();
    m_NullString = in.Text();
    m_HeadingString = in.Text();
    m_CommentString = in.Text();
    m_AutoCommentString = in.Text();
    try {
        m_DataList.Serialize2(stream, mode);
        m_RowList.Serialize2(stream, mode);
        m_ColumnList.Serialize2(stream, mode);
        m_CondList.Serialize2(stream, mode);
        m_TimeDisplayType = in.Word();
        m_OrCondList.Serialize2(stream, mode);
        m_TimeSpanList.Serialize2(stream, mode);
        in.Array(&m_ABCList1);
        in.Array(&m_ABCList2);
        m_ABCKind = in.Int();
        m_ABCText1 = in.Text();
        m_ABCText2 = in.Text();
        m_ABCValue = in.Int();
        m_TemplateOption1 = in.Int();
        m_TemplateOption2 = in.Int();
        m_OptionInf2 = in.Word();
        m_HugeMasterOption1 = in.Int();
        m_HugeMasterOption2 = in.Int();
        if (version >= kWideOptionVersion)
            m_RelaxColnumOption = in.Int();
        if (version >= kHintVersion) {
            in.Array(&m_HintTableIds);
            in.Array(&m_HintSentences);
        }
        if (version >= kViewModeVersion) {
            m_ViewMode = in.Int();
            m_ExcelSource = in.Int();
        }
        if (version >= kTemplate3Version)
            m_TemplateOption3 = in.Int();
    } catch (const CZovEdizException&) {
        m_DataList.DeleteContents();
        m_RowList.DeleteContents();
        m_ColumnList.DeleteContents();
        m_CondList.DeleteContents();
        m_OrCondList.DeleteContents();
        m_TimeSpanList.DeleteContents();
        throw;
    }
}
