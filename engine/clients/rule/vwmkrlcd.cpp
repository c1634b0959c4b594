// DICAPMakeRuleCond: a rule condition built on the server.
//
// The request is a segment like every other: the engine base library keeps a block's next-block
// address beside it in its segment, so it can send nothing else.
#include "clients/lumvwdic_rule.h"
#include "rule_call.h"

using namespace lumvwdic_rule;

// The outputs fall into two groups: rcode, msgId and msgText report how the call went, while the
// three result parameters are written here only after every field of the answer has passed its
// checks. A call that ends early therefore leaves the results untouched by this code.
extern "C" void DICAPMakeRuleCond(PUMCVT* cv, int32_t* rcode, uint32_t selector, const char* schemaName,
                                  const char* tableName, const char* thirdName, uint32_t segColumnId,
                                  const char* relativeName, uint32_t structureLevel, uint32_t categorySequence,
                                  uint32_t fourthValue, uint32_t* resultValue, char* resultText1, char* resultText2,
                                  char* msgId, char* msgText) {
    Trace("<<VWMKRLCD> start. schema_name=%s,table_name=%s,relative_name=%s,segcol_id=%ld",
          reinterpret_cast<intptr_t>(schemaName), reinterpret_cast<intptr_t>(tableName),
          reinterpret_cast<intptr_t>(relativeName), static_cast<intptr_t>(segColumnId));
    Trace("<<VWMKRLCD> start. relative_name=%s,struct_level=%ld,category_seq=%ld",
          reinterpret_cast<intptr_t>(relativeName), static_cast<intptr_t>(structureLevel),
          static_cast<intptr_t>(categorySequence));
    *rcode = kRcOk;
    // The exchange runs in a lambda called on the spot, so that each early return inside it still
    // reaches the closing trace, which reports the code left in *rcode.
    [&] {
        // All four widths are tested before a name goes into the request. The verdict is handed to
        // BeginNamedRequest, and when that returns false no further field is put and no exchange
        // is made.
        const bool namesFit = NameFits(schemaName, kSchemaWidth) && NameFits(tableName, kTableWidth) &&
                              NameFits(thirdName, kCondThirdWidth) && NameFits(relativeName, kRelativeWidth);
        RequestSegment request(cv);
        if (!BeginNamedRequest(&request, kConditionSize, kOpCondition, namesFit, selector, schemaName, tableName, rcode,
                               msgText))
            return;
        request.PutName(kThirdAt, kCondThirdWidth, thirdName);
        request.PutU32(kSegColumnAt, segColumnId);
        request.PutName(kRelativeAt, kRelativeWidth, relativeName);
        request.PutU32(kLevelAt, structureLevel);
        request.PutU32(kCategorySeqAt, categorySequence);
        request.PutU32(kFourthValueAt, fourthValue);
        // The exchange takes the finished block, so every Put has to come before this line.
        Exchange exchange(cv, request.block());
        if (!TakeAnswerAll16(exchange, kOpCondition, rcode, msgId, msgText))
            return;
        const AnswerView answer = exchange.answer();
        uint32_t value = 0;
        std::string_view text1, text2;
        // The texts are bounded by the caller's buffers: a length equal to the SIZE constant is
        // already refused, which keeps one byte for a terminating NUL.
        if (!answer.U32(kResultAt, &value) || !answer.Text(kCondText1At, &text1) ||
            text1.size() >= LUMVWDIC_RULE_COND_TEXT1_SIZE || !answer.Text(kCondText2At, &text2) ||
            text2.size() >= LUMVWDIC_RULE_COND_TEXT2_SIZE)
            return Malformed(rcode, msgText, kOpCondition);
        *resultValue = value;
        // text1 and text2 are views that own no bytes, so they are copied while the exchange is
        // still in scope.
        CopyOut(resultText1, text1, text1.size());
        CopyOut(resultText2, text2, text2.size());
    }();
    Trace("<<VWMKRLCD>> end. rcode=%ld", *rcode);
}
