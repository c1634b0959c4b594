// CZovEdizDoc: the alternative drill-down documents. A format text says how the conditions that a
// drill document places are combined; the text is checked before anything is made, the drill
// document is made, and its AND/OR list is rebuilt after the text.
//
// The rebuilding takes the innermost group out of the working text, one at a time from the right,
// and writes "$" in its place; the groups are then built in that order, each over the objects of the
// one group of all conditions that its text covers, and the connectives are set from the character
// before each operand. Whatever goes wrong while rebuilding ends as one refusal (code 38 with the
// format text) and the new document is deleted, so no half-rebuilt document reaches the caller.
#include "docaltdrill.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "andor_nodes.h"
#include "docdrillthrough.h"
#include "docframe.h"
#include "document/andorlist.h"
#include "document/document.h"
#include "objects/andorgroup.h"
#include "objects/andoritem.h"
#include "session/apitrace.h"
#include "session/exception.h"
#include "session/session.h"

using lum_document::DocFrame;

namespace {

// Both public forms pass through DrillDownEx into SetAlternativeDrillDown, which checks the text,
// makes the document and picks one of two ways to rebuild. A text without parentheses goes
// straight to AlternativeDrillDownSetAndOr. One with parentheses goes to
// AlternativeDrillDownSetGroup, which cuts it up with AlternativeDrillDownParsing and calls
// AlternativeDrillDownSetAndOr once per group. The steps work on the AND/OR list of the new
// document and match by position: the first "%" is the first condition, the second "%" the second.
// A change that reorders the list or the text breaks that match.
constexpr int kCodeFormat = 38; // KEST_ERROR_PARAM
constexpr char kFormatMessage[] = "LUM45096I";
constexpr unsigned kNoFunction = 0;

bool Among(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

// Returns the exception and leaves the throwing to the caller. The format goes into the catalogue
// message, and false marks the refusal as one that did not come from the server.
CZovEdizException FormatRefusal(CZovEdizSession* session, const std::string& format) {
    return CZovEdizException(static_cast<const char*>(lum_document::DrillCatalogue(session, kFormatMessage, format)),
                             false, kCodeFormat);
}

// A failure inside the rebuilding that has no exception of its own; the caller turns it into the
// refusal of the format.
[[noreturn]] void RebuildFails() {
    throw CZovEdizException("", false, kCodeFormat);
}

// The direct members of a group in list order, both conditions and built groups. The kinds are
// dropped here; AlternativeDrillDownSetAndOr finds them again from the objects before it casts.
std::vector<void*> Members(CAndOrList* list, CAndOrGroup* group) {
    std::vector<void*> objects;
    std::vector<unsigned int> kinds;
    list->GetAndOrObject(group, &objects, &kinds);
    return objects;
}

} // namespace

namespace lum_document {

bool IsAlternativeDrillDownFormat(std::string_view format) {
    int openings = 0;
    int closings = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        const bool first = i == 0;
        const char before = first ? '\0' : format[i - 1];
        switch (c) {
        case kFormatOpen:
            // An opening parenthesis needs a connective, another opening or the start of the text
            // before it. After ")" or "%" the connective between two operands would be missing.
            if (!first && Among(before, ")%"))
                return false;
            ++openings;
            break;
        case kFormatClose:
            // A closing parenthesis needs a finished operand before it, which rules out "()" and
            // "%&)". The connectives below follow the same rule.
            if (first || Among(before, "&|("))
                return false;
            ++closings;
            break;
        case kFormatAnd:
        case kFormatOr:
            if (first || Among(before, "&|("))
                return false;
            break;
        case kFormatCondition:
            if (!first && Among(before, "%)"))
                return false;
            break;
        default:
            // Other characters pass in first place and nowhere else. A "$" typed by the caller
            // falls under this too, since it has no case of its own.
            if (!first)
                return false;
        }
    }
    if (openings != closings)
        return false;
    // Equal counts do not show the order. "%)&(%" has one of each, but nothing closes the last
    // "(", so it is refused here.
    if (openings > 0 && format.find(kFormatClose, format.rfind(kFormatOpen)) == std::string_view::npos)
        return false;
    // The first "(" must also come before the first ")". "%)&(%|(%)" passes the two tests above,
    // as its last "(" is closed, yet its first ")" at 1 stands before its first "(" at 3. This is
    // still no full nesting check; what slips through is caught by AlternativeDrillDownParsing.
    if (closings > 0) {
        const std::size_t opening = format.find(kFormatOpen);
        if (opening == std::string_view::npos || opening > format.find(kFormatClose))
            return false;
    }
    return true;
}

std::size_t CountFormatOperands(std::string_view text, bool withGroups) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [&](char c) {
        return c == kFormatCondition || (withGroups && c == kFormatBuiltGroup);
    }));
}

} // namespace lum_document

// ---- The public forms -------------------------------------------------------------------------------

namespace {

// The common body of the two public forms. The id labels the trace records and later decides which
// drill call makes the document, so it must be one of the two ids passed below.
CZovEdizDoc* DrillDownEx(CZovEdizDoc* doc, unsigned id, const char* method, const std::string& format,
                         std::vector<std::string>& names, std::vector<CControlPoint*>* points,
                         std::vector<int>* masterKinds) {
    DocFrame frame(doc, doc->GetSession(), id, method);
    frame.WithoutLabels().Enter("format=%s", format.c_str());
    // Only a missing session is refused here; one without its communication context is refused by
    // the drill call.
    if (doc->GetSession() == nullptr)
        frame.CheckSession();
    lum_document::RequireDrillClient(doc->GetSession());
    CZovEdizDoc* made = doc->SetAlternativeDrillDown(format, names, points, masterKinds, id);
    frame.Exit("return " KEST_TRACE_PTR, KestTracePointer(made));
    return made;
}

} // namespace

CZovEdizDoc* CZovEdizDoc::CreateDrillThroughDocEx(const std::string& format, std::vector<std::string>& names,
                                                  std::vector<CControlPoint*>* points, std::vector<int>* masterKinds) {
    return DrillDownEx(this, lum_document::kDocCreateDrillThroughDocEx, "CreateDrillThroughDocEx", format, names,
                       points, masterKinds);
}

// SetAlternativeDrillDown compares the id with the drill-through one alone and takes the
// drill-across call for the rest, this id included.
CZovEdizDoc* CZovEdizDoc::CreateDrillAcrossDocEx(const std::string& format, std::vector<std::string>& names,
                                                 std::vector<CControlPoint*>* points, std::vector<int>* masterKinds) {
    return DrillDownEx(this, lum_document::kDocCreateDrillAcrossDocEx, "CreateDrillAcrossDocEx", format, names, points,
                       masterKinds);
}

// ---- Check, drill and rebuild -----------------------------------------------------------------------

void CZovEdizDoc::CheckAlternativeDrillDownFormat(const std::string& format) {
    if (!lum_document::IsAlternativeDrillDownFormat(format))
        throw FormatRefusal(m_pSession, format);
}

// The caller owns the returned document. The format check and the drill call stand before the try
// block, so their exceptions reach the caller unchanged; failures of the rebuilding are the ones
// replaced by the format refusal.
CZovEdizDoc* CZovEdizDoc::SetAlternativeDrillDown(const std::string& format, std::vector<std::string>& names,
                                                  std::vector<CControlPoint*>* points, std::vector<int>* masterKinds,
                                                  int functionId) {
    DocFrame frame(this, m_pSession, static_cast<unsigned>(functionId), "SetAlternativeDrillDown");
    frame.WithoutLabels();
    CheckAlternativeDrillDownFormat(format);
    frame.Info("%s", "format check is true");
    std::unique_ptr<CZovEdizDoc> made(functionId == lum_document::kDocCreateDrillThroughDocEx
                                          ? CreateDrillThroughDoc(names, points, masterKinds)
                                          : CreateDrillAcrossDoc(names, points, masterKinds));
    // An empty text asks for no rebuilding, so the document keeps the conditions and connectives
    // the drill call gave it.
    if (format.empty())
        return made.release();

    try {
        CAndOrList* list = made->GetAndOrList();
        std::vector<void*> objects;
        std::vector<unsigned int> kinds;
        // The null group asks for the top level. Conditions that already sit inside a group are
        // not among the items, so they are missing from the comparison of counts below.
        list->GetAndOrObject(nullptr, &objects, &kinds);
        std::vector<void*> items;
        for (std::size_t i = 0; i < objects.size() && i < kinds.size(); ++i)
            if (kinds[i] == CAndOrList::kPublicKindItem)
                items.push_back(objects[i]);
        const auto count = static_cast<int>(lum_document::CountFormatOperands(format, false));
        const auto itemCount = static_cast<int>(items.size());
        // The text and the list are matched by position, so the counts must agree. With "%&%" and
        // three items, 2 differs from 3 and the rebuilding stops. The two numbers go to the trace,
        // because the refusal that reaches the caller names just the format.
        if (count != itemCount) {
            KestApiTrace(m_pSession, this, KEST_TRACE_ERROR, static_cast<unsigned>(functionId), "", "%s",
                         "pItem.size() is unmatch iUseCondNum.");
            KestApiTrace(m_pSession, this, KEST_TRACE_ERROR, static_cast<unsigned>(functionId), "",
                         "pItem.size=%d, iUseCondNum=%d", itemCount, count);
            RebuildFails();
        }
        CAndOrGroup* all = nullptr;
        // One group around all the items gives both ways of rebuilding the same starting point,
        // and it stays the outermost group of the finished list.
        list->SetGrouping(items, &all);
        frame.Info("iUseCondNum=%d, pItem.size()=%d", count, itemCount);
        // Testing for "(" is enough, since the check has made sure that the parentheses agree in
        // number.
        if (format.find(lum_document::kFormatOpen) == std::string::npos) {
            frame.Info("%s", "AlternativeDrillDownSetAndOr start");
            AlternativeDrillDownSetAndOr(made.get(), all, format);
            frame.Info("%s", "AlternativeDrillDownSetAndOr end");
        } else {
            frame.Info("%s", "AlternativeDrillDownSetGroup start");
            AlternativeDrillDownSetGroup(made.get(), all, format);
            frame.Info("%s", "AlternativeDrillDownSetGroup end");
        }
        // The list is handed back once the whole rebuilding has succeeded; an exception above
        // skips this step.
        made->SetAndOrList(list);
    } catch (const CZovEdizException&) {
        // The document goes with the unique pointer; the outputs that pointed into it are void.
        throw FormatRefusal(m_pSession, format);
    }
    // Gives up ownership at the last moment. Until here the unique pointer deletes the document on
    // an exception of whatever type.
    return made.release();
}

// Reads the text from the right, one operand per object, and gives each object the connective
// written before its operand. For "%&%|%" the third object is cut off at 4 and gets OR from the
// "|" now at the end, then the second is cut off at 2 and gets AND. The first object is left as it
// is, having nothing before it to be joined to.
void CZovEdizDoc::AlternativeDrillDownSetAndOr(CZovEdizDoc* document, CAndOrGroup* group, const std::string& text) {
    using lum_document::andor::KindOf;
    using lum_document::andor::NodeKind;
    const std::vector<void*> objects = Members(document->GetAndOrList(), group);
    std::string rest = text;
    // The index runs from the last object down to 1. With one object or none the body does not
    // run.
    for (std::size_t i = objects.size(); i-- > 1;) {
        const std::size_t condition = rest.rfind(lum_document::kFormatCondition);
        const std::size_t built = rest.rfind(lum_document::kFormatBuiltGroup);
        std::size_t at = std::string::npos;
        // The operand furthest to the right wins, whether condition or group. The tests against
        // npos come first because npos is the largest value and would win the comparison as if it
        // were a position.
        if (condition != std::string::npos && (built == std::string::npos || condition > built))
            at = condition;
        else if (built != std::string::npos)
            at = built;
        if (at == std::string::npos)
            break;
        const bool isGroup = rest[at] == lum_document::kFormatBuiltGroup;
        // Cutting the text at the operand makes the character before it the last one. It also
        // drops whatever followed, so a trailing connective as in "%&%&" has no effect.
        rest.resize(at);
        if (rest.empty())
            continue;
        int connective = 0;
        if (rest.back() == lum_document::kFormatAnd)
            connective = lum_document::kConnectiveAnd;
        else if (rest.back() == lum_document::kFormatOr)
            connective = lum_document::kConnectiveOr;
        // Another character before the operand, such as an opening parenthesis, joins nothing, and
        // the object keeps the connective it had.
        if (connective == 0)
            continue;
        // The operand names the kind of the object; an object of the other kind means that the
        // text and the tree went apart, and the object is not cast to what it is not.
        const NodeKind kind = KindOf(objects[i]);
        if (isGroup && kind == NodeKind::kGroup)
            lum_document::andor::AsGroup(objects[i])->SetCondAndOr(connective);
        else if (!isGroup && kind == NodeKind::kItem)
            lum_document::andor::AsItem(objects[i])->SetCondAndOr(connective);
        else
            RebuildFails();
    }
}

// For "%&(%|%)" the loop stores "(%|%)" with position 2 and leaves "%&$", which is stored last as
// "(%&$)" with position 0. The first text skips one condition and groups the second and third; the
// last then covers the first condition and the new group, and sets AND on that group.
void CZovEdizDoc::AlternativeDrillDownSetGroup(CZovEdizDoc* document, CAndOrGroup* group, const std::string& format) {
    DocFrame frame(this, m_pSession, kNoFunction, "AlternativeDrillDownSetGroup");
    frame.WithoutLabels();
    CAndOrList* list = document->GetAndOrList();
    std::string working = format;
    std::vector<std::string> texts;
    std::vector<int> positions;
    int position = 0;
    // Each round replaces one pair with "$", so there is one "(" less and the loop ends. A "("
    // that has no ")" after it raises in the parsing.
    while (working.find(lum_document::kFormatOpen) != std::string::npos) {
        working = AlternativeDrillDownParsing(working, texts, positions, position);
        frame.Info("formated_parsing insert Value=%s", working.c_str());
    }
    // What remains is the outermost level. The added parentheses give it the same shape as the
    // other texts, and its place at the end marks it as the group that already exists.
    working = std::string(1, lum_document::kFormatOpen) + working + lum_document::kFormatClose;
    texts.push_back(working);
    positions.push_back(0);
    frame.Info("parsing insert Value=%s", working.c_str());

    for (std::size_t k = 0; k < texts.size(); ++k) {
        // The position comes from the working text but is used on the original. This holds because
        // groups are taken from the right, so the text before the opening is still unchanged. The
        // objects before it are likewise still single conditions, and counting "%" gives the index
        // of the first operand.
        const auto before = lum_document::CountFormatOperands(
            std::string_view(format).substr(0, static_cast<std::size_t>(positions[k])), false);
        const auto count = lum_document::CountFormatOperands(texts[k], true);
        // Read again for each text, because every grouping puts one object in the place of several
        // and moves those after it.
        const std::vector<void*> objects = Members(list, group);
        // Keeps the range below inside the vector and makes sure that it has a first operand.
        if (count == 0 || before + count > objects.size())
            RebuildFails();
        std::vector<void*> operands(objects.begin() + static_cast<std::ptrdiff_t>(before),
                                    objects.begin() + static_cast<std::ptrdiff_t>(before + count));
        CAndOrGroup* built = nullptr;
        // The last text stands for the group passed in, which already holds these objects.
        // Grouping them again would add a level, so the group is looked up as the parent of its
        // first operand.
        if (k + 1 < texts.size())
            list->SetGrouping(operands, &built);
        else
            list->GetParentGroup(operands.front(), &built);
        if (built == nullptr)
            RebuildFails();
        // Sets the connectives inside this group. The one before the group itself follows when the
        // text that holds its "$" is handled.
        AlternativeDrillDownSetAndOr(document, built, texts[k]);
    }
}

// Takes out one innermost group. In "%|(%&(%|%))" the last "(" is at 5 and the next ")" at 9, so
// "(%|%)" is stored with position 5 and "%|(%&$)" is returned. The text passed in is left
// unchanged, and the caller has to go on with the result.
std::string CZovEdizDoc::AlternativeDrillDownParsing(std::string& text, std::vector<std::string>& groups,
                                                     std::vector<int>& positions, int& position) {
    // No "(" follows the last one, so the first ")" after it must close it and the group holds no
    // other parentheses.
    const std::size_t opening = text.rfind(lum_document::kFormatOpen);
    const std::size_t closing =
        opening == std::string::npos ? std::string::npos : text.find(lum_document::kFormatClose, opening);
    if (closing == std::string::npos)
        RebuildFails();
    groups.push_back(text.substr(opening, closing - opening + 1));
    position = static_cast<int>(opening);
    positions.push_back(position);
    // The "$" keeps the group's place as a single operand, so the text around it still counts and
    // reads correctly when the outer group is built.
    return text.substr(0, opening) + lum_document::kFormatBuiltGroup + text.substr(closing + 1);
}
