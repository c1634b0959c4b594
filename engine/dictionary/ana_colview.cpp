// Column views: the view (id 30) through which the server serves an all-values control point, one
// column's every value. Synchronous, pass-through rule, untraced:
//   3255 DICAPGetColAllValueInfo   524  324 schema (40), 364 table (40), 404 name (80), 484 column
//                                       (40); answer 324 code, 328 text (52)
//   3252 DICAPGetColViewColDetail  488  the column-view key; segment-column list of 60-byte records
//                                       (0 value, 4 name (52), 56 flag)
//   3254 DICAPGetColViewDesc       488  the column-view key; answer as the extended segment-column
//                                       description up to 1000, then its own fields
//   3253 DICAPOpenColViewCategory  508 + key length: the key, 488 limit, 492 search kind, 496
//                                       master, 500 key length, 504 key and its NUL
// Column-view key: 324 view id, 328 schema (40), 368 table (40), 408 view name (80).
// The view name of a column view is "name.column", made by the client; its sort column is the
// column itself, answered without the server.
#include "ana_colview.h"

#include <cstring>
#include <string>

#include "ana_category_list.h"
#include "code_page.h"
#include "ana_frame.h"
#include "ana_items.h"
#include "ana_list.h"
#include "lumvw.h"

namespace lumvw {
namespace {

// Serves column views, in which one column's values are offered as a view with id 30. The client
// makes the view name itself as "name.column" when the view info is asked for; the later calls
// send that name back in a common key to list columns, describe the view or open a category list.
// Each server call follows the same path: build a request, exchange it, read the answer into
// locals, then write the caller's fields. The sort column is cut out of the view name, so for view
// 30 it needs no exchange.
constexpr int32_t kColumnView = 30;
constexpr size_t kNameWidth = 40;
constexpr size_t kViewNameWidth = 80;
constexpr size_t kTextWidth = 52;
constexpr size_t kViewNameSize = 120; // 79 + "." + 39 and the NUL
// The key ends where its last field does: 408 + 80 = 488. Two of the requests stop here; the
// category request goes on with its own fields.
constexpr uint32_t kKeyEnd = 488;
constexpr uint32_t kColumnRecordSize = 60;
// The buffers of the export's callers.
constexpr size_t kText2Buffer = 256;
constexpr size_t kText12Buffer = 52;
// Wider than the caller's buffer of 256: the internal form keeps the whole field, and the cut is
// made in the export only.
constexpr size_t kText2Width = 260;
constexpr size_t kText12At = 1064;
// `ca` of a column view's sort-column list once its one record is out: a marker, not an address.
void* const kSortMark = reinterpret_cast<void*>(uintptr_t{1});

// Fixes what the four rows have in common, so that each names just its operation and, where
// needed, its own text for a failed allocation.
constexpr AnaRow Row(const char* name, uint16_t op, AnaMemory memory = AnaMemory::kText,
                     const char* text = nullptr) {
    return AnaRow{name, op, AnaTransport::kSynchronous, AnaRule::kPassThrough, 0, memory, text};
}
constexpr AnaRow kInfoRow = Row("DICAPGetColAllValueInfo", 3255);
constexpr AnaRow kColumnsRow = Row("DICAPGetColViewColDetail", 3252);
constexpr AnaRow kDescRow = Row("DICAPGetColViewDesc", 3254);
constexpr AnaRow kOpenRow = Row("DICAPOpenColViewCategory", 3253, AnaMemory::kOwnText, "Failed to allocate memory.(WS)");

// The one place where the column-view key is laid out, shared by three operations. The request
// must be at least kKeyEnd bytes long.
void WriteKey(BlockWriter& w, uint32_t viewId, const char* schemaName, const char* tableName, const char* viewName) {
    w.U32(324, viewId);
    w.FixedText(328, kNameWidth, TextOf(schemaName));
    w.FixedText(368, kNameWidth, TextOf(tableName));
    w.FixedText(408, kViewNameWidth, TextOf(viewName));
}

bool ReadText(const BlockReader& b, size_t at, size_t width, std::string* out) { return b.Text(at, width, out); }

} // namespace

// Fills a local description and moves it to *out only when the last field was read, so a short
// answer never leaves *out half written. The export below is built on it.
bool GetColViewDesc(PUMCVT* cv, int32_t* rcode, uint32_t viewId, const char* schemaName, const char* tableName,
                    const char* viewName, ColViewDescription* out, char* msgId, char* msgText) {
    AnaCall call(cv, kDescRow, rcode, msgId, msgText);
    Request request = call.NewRequest(kKeyEnd);
    if (!request)
        return false;
    WriteKey(request.writer(), viewId, schemaName, tableName, viewName);
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return false;
    const BlockReader b(answer.first());
    ColViewDescription d;
    // The chain stops at the first field that cannot be read, and whole then stays false through
    // the remaining steps.
    bool whole = ReadText(b, 324, kTextWidth, &d.text1) && ReadText(b, 376, kText2Width, &d.text2) &&
                 b.U32(636, &d.number1) && b.U32(640, &d.number2) && ReadText(b, 644, kTextWidth, &d.text3) &&
                 b.U32(696, &d.number3) && b.U32(700, &d.number4) && ReadText(b, 704, kTextWidth, &d.text4) &&
                 b.U32(756, &d.number5);
    // Six names side by side: i = 0 reads at 760 and i = 5 at 960, ending at 1000, where number6
    // starts.
    for (size_t i = 0; i < 6; ++i)
        whole = whole && ReadText(b, 760 + kNameWidth * i, kNameWidth, &d.names[i]);
    // The last text has no fixed width, so Has first makes sure that the answer reaches 1064; only
    // then is the text read up to its NUL or the end of the answer.
    whole = whole && b.U32(1000, &d.number6) && b.U32(1004, &d.number7) &&
            ReadText(b, 1008, kTextWidth, &d.text11) && b.U32(1060, &d.number8) && b.Has(kText12At, 0) &&
            ReadText(b, kText12At, SIZE_MAX, &d.text12);
    if (!whole) {
        call.Malformed();
        return false;
    }
    *out = std::move(d);
    return true;
}

} // namespace lumvw

using namespace lumvw;

// An exact match: 29, 31 and -30 give 0. The sort-column export below uses the same test to choose
// its path.
extern "C" int32_t DICAPIsColAllValue(int32_t viewId) { return viewId == kColumnView ? 1 : 0; }

extern "C" void DICAPGetColAllValueInfo(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                        const char* name, const char* columnName, int32_t* viewId, char* viewName,
                                        int32_t* kind1, char* text, int32_t* kind2, int32_t* kind3, int32_t* code,
                                        char* MsgID, char* MsgText) {
    // Outputs are cleared before the request, so that after any failure the caller finds zeros and
    // empty texts and not the values of an earlier call.
    for (int32_t* word : {viewId, kind1, kind2, kind3, code})
        PutLong(word, 0);
    CopyText(viewName, kViewNameSize, {});
    CopyText(text, kTextWidth, {});
    AnaCall call(cv, kInfoRow, rcode, MsgID, MsgText);
    Request request = call.NewRequest(524);
    if (!request)
        return;
    BlockWriter& w = request.writer();
    w.FixedText(324, kNameWidth, TextOf(schemaName));
    w.FixedText(364, kNameWidth, TextOf(tableName));
    w.FixedText(404, kViewNameWidth, TextOf(name));
    w.FixedText(484, kNameWidth, TextOf(columnName));
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    const BlockReader b(answer.first());
    uint32_t answered = 0;
    std::string answerText;
    // Both fields are read before either is written; a malformed answer leaves the cleared values
    // in place.
    if (!b.U32(324, &answered) || !b.Text(328, kTextWidth, &answerText))
        return call.Malformed();
    PutLong(code, answered);
    CopyText(text, kTextWidth, answerText);
    // The id is set here and not taken from the answer, which brings only the code and the text.
    // The three kinds are likewise a fixed 1 after a good answer.
    PutLong(viewId, kColumnView);
    for (int32_t* word : {kind1, kind2, kind3})
        PutLong(word, 1);
    // Each part is cut to its field's room at the last whole character, never through one.
    const auto part = [](const char* text, size_t width) {
        // Keeps at most width - 1 bytes and backs up to a character boundary of the active code
        // page. With width 80, 78 single bytes and then a double-byte character would be cut at
        // 79, inside that character, so only the 78 bytes remain.
        const std::string_view whole = TextOf(text, width);
        return std::string(whole.substr(0, qv::platform::CharBoundaryPrefix(qv::platform::GetACP(), whole, width - 1)));
    };
    // At most 79 + 1 + 39 = 119 bytes, which with the NUL fills the 120-byte buffer exactly. The
    // request above carried the name and the column as separate fields; only the caller gets the
    // joined form.
    const std::string view = part(name, kViewNameWidth) + "." + part(columnName, kNameWidth);
    CopyText(viewName, kViewNameSize, view);
}

// The info call for callers who want just the id and the name: the remaining outputs go to locals
// and are dropped. Clearing at entry and the error codes are the same, and it costs the same
// exchange.
extern "C" void DICAPGetColAllValueID(PUMCVT* cv, int32_t* rcode, const char* schemaName, const char* tableName,
                                      const char* name, const char* columnName, int32_t* viewId, char* viewName,
                                      char* MsgID, char* MsgText) {
    int32_t kind1 = 0;
    int32_t kind2 = 0;
    int32_t kind3 = 0;
    int32_t code = 0;
    char text[kTextWidth] = {};
    DICAPGetColAllValueInfo(cv, rcode, schemaName, tableName, name, columnName, viewId, viewName, &kind1, text,
                            &kind2, &kind3, &code, MsgID, MsgText);
}

extern "C" void DICAPGetColViewColDetail(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t viewId,
                                         const char* schemaName, const char* tableName, const char* viewName,
                                         int32_t* value, char* name, int32_t* flag, char* MsgID, char* MsgText) {
    AnaCall call(cv, kColumnsRow, rcode, MsgID, MsgText);
    // SegColList runs the list; the two functions supply what is special to it, namely the request
    // with the column-view key and the reading of one record at a given offset.
    SegColList(
        call, SegColListLayout{kColumnRecordSize}, op, ca,
        [&](AnaCall& c) {
            Request request = c.NewRequest(kKeyEnd);
            // A request that could not be made is returned empty, without a key being written into
            // it.
            if (request)
                WriteKey(request.writer(), static_cast<uint32_t>(viewId), schemaName, tableName, viewName);
            return request;
        },
        [&](const BlockReader& b, size_t at, size_t*) {
            uint32_t v = 0;
            uint32_t f = 0;
            std::string text;
            // A record is 4 + 52 + 4 = 60 bytes, the size given in the layout. The three parts are
            // read before the caller's fields are touched, so a record cut short writes none of
            // them.
            if (!b.U32(at, &v) || !b.Text(at + 4, kTextWidth, &text) || !b.U32(at + 56, &f))
                return false;
            PutLong(value, v);
            CopyText(name, kTextWidth, text);
            PutLong(flag, f);
            return true;
        });
}

extern "C" void DICAPGetColViewDesc(PUMCVT* cv, int32_t* rcode, int32_t viewId, const char* schemaName,
                                    const char* tableName, const char* viewName, char* text1, char* text2,
                                    int32_t* number1, int32_t* number2, char* text3, int32_t* number3,
                                    int32_t* number4, char* text4, int32_t* number5, char* text5, char* text6,
                                    char* text7, char* text8, char* text9, char* text10, int32_t* number6,
                                    int32_t* number7, char* text11, int32_t* number8, char* text12, char* MsgID,
                                    char* MsgText) {
    // The description is received whole and copied out afterwards; if the call fails, the caller's
    // texts and numbers are left as they were.
    ColViewDescription d;
    if (!GetColViewDesc(cv, rcode, static_cast<uint32_t>(viewId), schemaName, tableName, viewName, &d, MsgID,
                        MsgText))
        return;
    CopyText(text1, kTextWidth, d.text1);
    // The field may hold up to 260 bytes but the caller has 256, so a text of 259 arrives as 255
    // and a NUL. Passing the field's width here would write past the caller's buffer.
    CopyText(text2, kText2Buffer, d.text2);
    PutLong(number1, d.number1);
    PutLong(number2, d.number2);
    CopyText(text3, kTextWidth, d.text3);
    PutLong(number3, d.number3);
    PutLong(number4, d.number4);
    CopyText(text4, kTextWidth, d.text4);
    PutLong(number5, d.number5);
    // In the order of the answer: text5 takes names[0] from 760 and text10 takes names[5] from
    // 960.
    char* const names[6] = {text5, text6, text7, text8, text9, text10};
    for (size_t i = 0; i < 6; ++i)
        CopyText(names[i], kNameWidth, d.names[i]);
    PutLong(number6, d.number6);
    PutLong(number7, d.number7);
    CopyText(text11, kTextWidth, d.text11);
    PutLong(number8, d.number8);
    // Text 12 has no upper length inside, so this copy sets the limit: 100 bytes arrive as 51 and
    // a NUL.
    CopyText(text12, kText12Buffer, d.text12);
}

extern "C" void DICAPGetColViewSortCol(PUMCVT* cv, int32_t* rcode, int32_t op, void** ca, int32_t viewId,
                                       const char* schemaName, const char* tableName, const char* viewName,
                                       int32_t* count, int32_t* number, char* heading, int32_t* order,
                                       char* schemaOut, char* tableOut, char* columnOut, char* MsgID,
                                       char* MsgText) {
    // Other view ids go to the general sort-column list, which has its own use of ca. The marker
    // set below belongs to view 30 only, so a list begun with one kind of view must not be
    // continued with the other.
    if (DICAPIsColAllValue(viewId) == 0)
        return DICAPGetSortCol(cv, rcode, op, ca, viewId, count, number, heading, order, schemaOut, tableOut,
                               columnOut, MsgID, MsgText);
    *rcode = kRcOk;
    CopyText(MsgID, kMsgIdSize, {});
    CopyText(MsgText, kMsgTextSize, {});
    // The one record is the view's own column; the op word is not looked at.
    if (*ca != nullptr) {
        *rcode = kRcNoData;
        // The marker is left in ca, so further calls keep reporting the end and leave the output
        // fields unchanged. A caller who wants the record again has to set ca to null first.
        return;
    }
    const std::string_view view = TextOf(viewName, kViewNameWidth);
    // Split at the first dot: "T1.C1" gives C1 and "T1.C1.X" gives C1.X. A name without a dot
    // gives an empty column and still counts as one record.
    const size_t stop = view.find('.');
    CopyText(columnOut, kNameWidth, stop == std::string_view::npos ? std::string_view() : view.substr(stop + 1));
    CopyText(tableOut, kNameWidth, TextOf(tableName));
    CopyText(schemaOut, kNameWidth, TextOf(schemaName));
    PutLong(count, 1);
    PutLong(order, 1);
    PutLong(number, 0);
    CopyText(heading, kTextWidth, {});
    *ca = kSortMark;
}

// Opens a category list on a column view. The limit goes both ways: its value is sent with the
// request, and after a good open it holds the server's. When the open fails it keeps the caller's
// value, while the list id is 0.
extern "C" void DICAPOpenColViewCategory(PUMCVT* cv, int32_t* rcode, uint32_t* listId, int32_t viewId,
                                         const char* schemaName, const char* tableName, const char* viewName,
                                         int32_t detailCount, uint32_t* detailCols, int32_t searchKind,
                                         int32_t masterNo, int32_t keyLength, const char* key, uint32_t* limit,
                                         char* MsgID, char* MsgText) {
    (void)detailCount;
    (void)detailCols;
    // Cleared ahead of the checks, so that a refused call does not leave an old list id behind.
    if (listId != nullptr)
        *listId = 0;
    AnaCall call(cv, kOpenRow, rcode, MsgID, MsgText);
    // Must come before the cast below, where -1 would turn into a huge size_t and be reported as a
    // key that is too short.
    if (keyLength < 0)
        return call.Fail("The key length is negative.");
    // The segment is sized by the key length: one beyond the key itself would only allocate zeros.
    if (static_cast<size_t>(keyLength) > TextOf(key).size())
        return call.Fail("The key length is longer than the key.");
    // The key starts at 504 and takes its length and a NUL: with length 5 the request has 513
    // bytes and the key with its NUL ends at 510.
    Request request = call.NewRequest(508 + static_cast<uint32_t>(keyLength));
    if (!request)
        return call.SetRcode(kRcError);
    BlockWriter& w = request.writer();
    WriteKey(w, static_cast<uint32_t>(viewId), schemaName, tableName, viewName);
    // A null limit is sent as 0.
    w.U32(488, limit != nullptr ? *limit : 0);
    w.U32(492, static_cast<uint32_t>(searchKind));
    w.U32(496, static_cast<uint32_t>(masterNo));
    // The length sent is the caller's, which may be less than the whole key: 5 with "abcdefgh"
    // sends 5 and "abcde".
    w.U32(500, static_cast<uint32_t>(keyLength));
    // The key within its length and a NUL: a longer key is cut, never written past the block.
    w.FixedText(504, static_cast<size_t>(keyLength) + 1, TextOf(key));
    AnswerChain answer;
    if (!call.Exchange(std::move(request), &answer))
        return;
    TakeOpenAnswer(call, BlockReader(answer.first()), listId, limit);
}
