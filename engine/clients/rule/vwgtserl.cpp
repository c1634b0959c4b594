// DICAPGetSumObjExprRule: the rule expression of a summary object.
#include "clients/lumvwdic_rule.h"
#include "rule_call.h"

using namespace lumvwdic_rule;

// The request is checked, built and sent in one pass, and the expression buffer is written only
// when everything has succeeded.
extern "C" void DICAPGetSumObjExprRule(PUMCVT* cv, int32_t* rcode, uint32_t selector, const char* schemaName,
                                       const char* tableName, const char* thirdName, const char* fourthName,
                                       char* expression, char* msgId, char* msgText) {
    Trace("<<VWGTSERL:DICAPGetSumObjExprRule>> start.");
    *rcode = kRcOk;
    // The lambda lets each failure return early while the end trace below still runs with the
    // final rcode.
    [&] {
        const bool namesFit = NameFits(schemaName, kSchemaWidth) && NameFits(tableName, kTableWidth) &&
                              NameFits(thirdName, kExprThirdWidth) && NameFits(fourthName, kExprFourthWidth);
        RequestSegment request(cv);
        if (!BeginNamedRequest(&request, kExpressionSize, kOpExpression, namesFit, selector, schemaName, tableName,
                               rcode, msgText))
            return;
        request.PutName(kThirdAt, kExprThirdWidth, thirdName);
        request.PutName(kExprFourthAt, kExprFourthWidth, fourthName);
        Exchange exchange(cv, request.block());
        if (!TakeAnswerAll16(exchange, kOpExpression, rcode, msgId, msgText))
            return;
        std::string_view text;
        // A text without a NUL inside the answer, or one that leaves no room for the NUL in the
        // caller's buffer, counts as malformed.
        if (!exchange.answer().Text(kResultAt, &text) || text.size() >= LUMVWDIC_RULE_EXPRESSION_SIZE)
            return Malformed(rcode, msgText, kOpExpression);
        // The view points into the answer, which is freed with the exchange, so the copy has to
        // happen in here.
        CopyOut(expression, text, text.size());
    }();
    Trace("<<VWGTSERL:DICAPGetSumObjExprRule>> end. rcode=%ld", *rcode);
}
