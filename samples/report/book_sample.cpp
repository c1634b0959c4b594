// A client of the scripting API (libZOVEDIZA.so): opens the session on an analysis server, runs a
// report document and saves its result as a spreadsheet book.
//
//   book_sample SERVER USER DOCUMENT BOOK [FROM TO NEW_DOCUMENT] < password
//
// With FROM, TO (yyyymmdd) and NEW_DOCUMENT, the period of the document's time control point becomes
// the months from FROM to TO before it runs, and the changed document is saved as NEW_DOCUMENT: a
// request document of its own, which qvezrreportput runs from its folder like any other.
//
// The password is read from the first line of standard input, so that it never shows in the
// process list. The server's key-channel port is the port of the service "qd" (or of the service
// that QD_SERVICE_NAME names) in the machine's services file; LUMC_SERVICE_PORT_NUM does not choose
// it, since the engine sets that variable to 0 when it starts. Exit status 0 when the book is
// written, 1 with the engine's message.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "capi/zovediza.h"

namespace {

// Kind word of KestSaveData: the active page (0x200) as a BIFF8 book (9).
constexpr int32_t kActivePageBiff8 = 0x209;
// Category option: the category labels as the document shows them.
constexpr int32_t kCategoryLabels = 16;
// Period kind of KestChangePeriod: an absolute period by month.
constexpr int32_t kAbsoluteMonths = 0;
// Location of KestGetControlPoint2: the conditions.
constexpr int32_t kConditions = 3;

// The last message of the API, whose bytes are the engine's code page.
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
    return "code " + std::to_string(code) + (text.empty() ? "" : ": " + text);
}

int Fail(const char* call) {
    std::fprintf(stderr, "book_sample: %s failed, %s\n", call, LastMessage().c_str());
    return 1;
}

// Sets the period of the document's time control point to the months from `from` to `to` and saves
// the document as `path`.
int SaveChanged(KestHandle doc, const char* from, const char* to, const char* path) {
    int32_t status = 0;
    const KestHandle point = KestGetControlPoint2(doc, &status, kConditions, 0);
    if (status != KEST_STATUS_OK)
        return Fail("KestGetControlPoint2");
    KestChangePeriod(point, &status, kAbsoluteMonths, from, to, 0);
    if (status != KEST_STATUS_OK)
        return Fail("KestChangePeriod");
    KestSaveCatalog(doc, &status, path);
    if (status != KEST_STATUS_OK)
        return Fail("KestSaveCatalog");
    std::printf("document saved: %s\n", path);
    return 0;
}

// Runs the document and saves its active page as the BIFF8 book `book`.
int RunAndSave(KestHandle doc, const char* book) {
    int32_t status = 0;
    int32_t records = 0;
    KestExecuteCatalog(doc, &status, &records, 0, 0);
    if (status != KEST_STATUS_OK)
        return Fail("KestExecuteCatalog");
    KestSaveData(doc, &status, book, kActivePageBiff8, kCategoryLabels);
    if (status != KEST_STATUS_OK)
        return Fail("KestSaveData");
    std::printf("%d records; book written: %s\n", records, book);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 8) {
        std::fprintf(stderr, "usage: book_sample SERVER USER DOCUMENT BOOK [FROM TO NEW_DOCUMENT] < password\n");
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);

    int32_t status = 0;
    KestOpenSession(&status, argv[2], password.c_str(), argv[1]);
    password.assign(password.size(), '\0');
    if (status != KEST_STATUS_OK)
        return Fail("KestOpenSession");

    int result = 0;
    const KestHandle doc = KestOpenCatalog(&status, argv[3]);
    if (status != KEST_STATUS_OK) {
        result = Fail("KestOpenCatalog");
    } else {
        if (argc == 8)
            result = SaveChanged(doc, argv[5], argv[6], argv[7]);
        if (result == 0)
            result = RunAndSave(doc, argv[4]);
        KestCloseCatalog(doc);
    }
    KestCloseSession();
    return result;
}
