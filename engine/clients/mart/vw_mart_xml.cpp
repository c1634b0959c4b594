// The XML mart: operation 4083 of the mart service. Unlike the other functions it traces through
// the levelled debug trace (level 3), one record per argument and per step.
#include "clients/lumvw_mart.h"
#include "mart_call.h"
#include "mart_format.h"

namespace lumvw_mart {
namespace {

// Goes in front of the format strings built by XmlRecord, so it must stay free of percent signs.
// TraceSteps gets the same prefix, which lets the records of one call be found together.
constexpr char kXmlPrefix[] = "Morvenda_Mart ( DICAPCreateXML() ) ";

// The format is joined at run time, so the compiler cannot check it against the arguments: the
// conversions in text must match args in number and type. The joined string lives until
// DebugRecord returns.
template <typename... Args> void XmlRecord(const char* text, Args... args) {
    DebugRecord(kXmlTraceLevel, (std::string(kXmlPrefix) + text + "\n").c_str(), args...);
}

} // namespace
} // namespace lumvw_mart

using namespace lumvw_mart;

// Calls FindPath and SendAndWait as separate steps, so that it can trace between them. The request
// is built only once FindPath has succeeded, and the answer is read only when SendAndWait returns
// true.
extern "C" void DICAPCreateXML(PUMCVT* cv, int32_t* rcode, int32_t databaseKind, int32_t additionalInfoSwitch,
                               const char* additionalElement, const char* additionalContents, const char* sourceSchema,
                               const char* selectText, int32_t creationMode, int32_t keyId, const char* resultSchema,
                               const char* resultTable, const MartHeadInfo* headInfo, const char* rootElement,
                               int32_t xmlKind, const char* recordElement, int32_t creationOption,
                               int32_t directorClearSwitch, int32_t directorResendSwitch, int32_t codeType,
                               const char* directorName, const char* executionDirectory, const char* outputDirectory,
                               const char* resourceFile, int32_t osKind, char* MsgID, char* MsgText) {
    Call call(cv, rcode, MsgID, MsgText, kOpXml, kSubOnly);
    // Set before FindPath, so that the call's own steps are traced at the same level as the
    // records here.
    call.TraceSteps(kXmlTraceLevel, kXmlPrefix);
    XmlRecord("start.");
    XmlRecord("Parameter.");
    XmlRecord("rcode = %d", *rcode);
    XmlRecord("db_kind = %d", databaseKind);
    XmlRecord("add_info = %d", additionalInfoSwitch);
    XmlRecord("add_element = %s", additionalElement);
    XmlRecord("add_contents = %s", additionalContents);
    XmlRecord("source_Schema = %s", sourceSchema);
    XmlRecord("select = %s", selectText != nullptr ? selectText : "NULL");
    XmlRecord("mode = %d", creationMode);
    XmlRecord("key_id = %d", keyId);
    XmlRecord("result_Schema = %s", resultSchema);
    XmlRecord("result_Table = %s", resultTable);
    XmlRecord("head_info = %lx", headInfo);
    XmlRecord("root_element = %s", rootElement);
    XmlRecord("xml_kind = %d", xmlKind);
    XmlRecord("record_element = %s", recordElement);
    XmlRecord("create_option = %d", creationOption);
    XmlRecord("director_clear = %d", directorClearSwitch);
    XmlRecord("director_resend = %d", directorResendSwitch);
    XmlRecord("code_type = %d", codeType);
    XmlRecord("director_name = %s", directorName);
    XmlRecord("exec_dir = %s", executionDirectory);
    XmlRecord("output_dir = %s", outputDirectory);
    XmlRecord("resource_file = %s", resourceFile);
    XmlRecord("os_kind = %d", osKind);
    XmlRecord("MsgID = %s", MsgID);
    XmlRecord("MsgText = %s", MsgText);

    if (call.FindPath()) {
        // For a null text the chosen format has no conversion, so the pointer passed along is not
        // printed.
        XmlRecord(selectText != nullptr ? "ASGSG0 start. Select = %s" : "ASGSG0 start. Select = NULL", selectText);
        // Eleven words from 40 to 80 end the fixed part at 40 + 11 * 4 = 84.
        Request request(kOpXml, kSubOnly, 84);
        XmlRecord("set header.");
        // The word order is not the parameter order: additionalInfoSwitch, the second number
        // passed in, goes to 76, while creationMode and keyId move up to 44 and 48.
        request.Word(40, static_cast<uint32_t>(databaseKind))
            .Word(44, static_cast<uint32_t>(creationMode))
            .Word(48, static_cast<uint32_t>(keyId))
            .Word(52, headInfo != nullptr ? kHeadFlagPresent : 0)
            .Word(56, static_cast<uint32_t>(xmlKind))
            .Word(60, static_cast<uint32_t>(creationOption))
            .Word(64, static_cast<uint32_t>(directorClearSwitch))
            .Word(68, static_cast<uint32_t>(directorResendSwitch))
            .Word(72, static_cast<uint32_t>(codeType))
            .Word(76, static_cast<uint32_t>(additionalInfoSwitch))
            .Word(80, static_cast<uint32_t>(osKind));
        XmlRecord("set numbers.");
        // Eleven short texts follow, told apart by their order alone. The director and path texts
        // lead, although they are among the last parameters.
        request.Short(directorName).Short(executionDirectory).Short(outputDirectory).Short(resourceFile);
        request.Short(rootElement).Short(recordElement).Short(additionalElement).Short(additionalContents);
        request.Short(sourceSchema).Short(resultSchema).Short(resultTable);
        XmlRecord("set texts.");
        // The SELECT text goes in as a long string after all short texts, and the head table comes
        // last.
        request.Long(selectText);
        XmlRecord("set select.");
        request.HeadTable(headInfo);
        XmlRecord("set head info.");
        AnswerChain answer(cv);
        if (call.SendAndWait(request, &answer)) {
            const AnswerBlock block(answer.first());
            int16_t status = 0;
            // This read serves the trace alone: if the status cannot be read, its record is left
            // out and TakeMartAnswer still gets the block.
            if (block.I16(kStatusAt, &status))
                XmlRecord("status = %d", status);
            XmlRecord("set message.");
            call.TakeMartAnswer(block, kMartMessageAt);
            XmlRecord("FRESG0.");
        }
    }
    // Written on every path, including a failed FindPath or SendAndWait.
    XmlRecord("end... rcode = %d", call.rcode());
}
