// The walk's client of the scripting API: what samples/report/book_sample does (open the session,
// run the request document, save its result as a book), with one pause that lets the walk tell the
// requests of the report from those of its close.
//
//   report_client SERVER USER DOCUMENT BOOK
//
// Standard input: the password's line, then (after "saved" is printed) one line that lets the close
// go on. Exit status 0 when the book is written, 1 with the step and the engine's code and message
// ("STEP failed, code N: TEXT").
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "capi/zovediza.h"

namespace {

constexpr int32_t kActivePageBiff8 = 0x209;
constexpr int32_t kCategoryLabels = 16;

std::string LastMessage() {
    int32_t status = 0;
    BSTR message = nullptr;
    KestGetErrorMessage(&status, &message);
    std::string text;
    if (status == KEST_STATUS_OK && message != nullptr)
        text.assign(reinterpret_cast<const char*>(message), SysStringByteLen(message));
    SysFreeString(message);
    int32_t code = 0;
    KestGetErrorCode(&code);
    return "code " + std::to_string(code) + ": " + text;
}

int Fail(const char* call) {
    std::printf("%s failed, %s\n", call, LastMessage().c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    std::string line;
    std::getline(std::cin, line);
    int32_t status = 0;
    KestOpenSession(&status, argv[2], line.c_str(), argv[1]);
    if (status != KEST_STATUS_OK)
        return Fail("KestOpenSession");
    int result = 0;
    const KestHandle doc = KestOpenCatalog(&status, argv[3]);
    if (status != KEST_STATUS_OK) {
        result = Fail("KestOpenCatalog");
    } else {
        int32_t records = 0;
        KestExecuteCatalog(doc, &status, &records, 0, 0);
        if (status != KEST_STATUS_OK) {
            result = Fail("KestExecuteCatalog");
        } else {
            KestSaveData(doc, &status, argv[4], kActivePageBiff8, kCategoryLabels);
            if (status != KEST_STATUS_OK)
                result = Fail("KestSaveData");
            else
                std::printf("%d records; saved\n", records);
        }
        std::fflush(stdout);
        std::getline(std::cin, line);
        KestCloseCatalog(doc);
    }
    KestCloseSession();
    return result;
}
