// The scripting API as an outside client sees it: libZOVEDIZA.so loaded alone with dlopen and every
// function called through the address dlsym resolved for its name. One load per process, kept until
// the process ends (the library's session lives as long as the load).
//
//   const zovediza::testing::Client& api = zovediza::testing::Api();
//   int32_t status = -1;
//   api.KestOpenSession(&status, "alice", "secret", "127.0.0.1");
#pragma once

#include <dlfcn.h>

#include <string>

#include "capi/zovediza.h"

namespace zovediza::testing {

// Each member holds the resolved address of the function of its name (null when it did not resolve).
struct Client {
    void* library = nullptr;
    template <class F> F Resolve(const char* name) const {
        return library == nullptr ? nullptr : reinterpret_cast<F>(dlsym(library, name));
    }
#define ZOVEDIZA_FUNCTION(name) decltype(&::name) name = Resolve<decltype(&::name)>(#name)
    explicit Client(void* handle) : library(handle) {}
    ZOVEDIZA_FUNCTION(KestOpenSession);
    ZOVEDIZA_FUNCTION(KestOpenSessionWithApinfo);
    ZOVEDIZA_FUNCTION(KestCloseSession);
    ZOVEDIZA_FUNCTION(KestIsSessionOpened);
    ZOVEDIZA_FUNCTION(KestConnectOracle);
    ZOVEDIZA_FUNCTION(KestConnectSQLServer);
    ZOVEDIZA_FUNCTION(KestConnectRDA);
    ZOVEDIZA_FUNCTION(KestConnectBaseDBMS);
    ZOVEDIZA_FUNCTION(KestConnectResource);
    ZOVEDIZA_FUNCTION(KestConnectResourceNoAuth);
    ZOVEDIZA_FUNCTION(KestGetErrorMessage);
    ZOVEDIZA_FUNCTION(KestGetErrorCode);
    ZOVEDIZA_FUNCTION(KestOpenCatalog);
    ZOVEDIZA_FUNCTION(KestSaveCatalog);
    ZOVEDIZA_FUNCTION(KestCloseCatalog);
    ZOVEDIZA_FUNCTION(KestGetCatalogInfo);
    ZOVEDIZA_FUNCTION(KestExecuteCatalog);
    ZOVEDIZA_FUNCTION(KestInvalidateExecution);
    ZOVEDIZA_FUNCTION(KestDownLoadData);
    ZOVEDIZA_FUNCTION(KestTerminateDL);
    ZOVEDIZA_FUNCTION(KestGetFieldNumber);
    ZOVEDIZA_FUNCTION(KestGetRecordNumber);
    ZOVEDIZA_FUNCTION(KestGetRecordData);
    ZOVEDIZA_FUNCTION(KestSaveData);
    ZOVEDIZA_FUNCTION(KestChangeCurrentMonth);
    ZOVEDIZA_FUNCTION(KestGetDocPageNumber);
    ZOVEDIZA_FUNCTION(KestGetActiveDocPage);
    ZOVEDIZA_FUNCTION(KestSetActiveDocPage);
    ZOVEDIZA_FUNCTION(KestChangePeriodKind);
    ZOVEDIZA_FUNCTION(KestGetControlPointForTimeSpan);
    ZOVEDIZA_FUNCTION(KestGetControlPointNumber);
    ZOVEDIZA_FUNCTION(KestGetDataItemNumber);
    ZOVEDIZA_FUNCTION(KestGetControlPoint);
    ZOVEDIZA_FUNCTION(KestGetControlPoint2);
    ZOVEDIZA_FUNCTION(KestGetDataItem);
    ZOVEDIZA_FUNCTION(KestGetDataItem2);
    ZOVEDIZA_FUNCTION(KestGetMasterKind);
    ZOVEDIZA_FUNCTION(KestRemoveControlPoint);
    ZOVEDIZA_FUNCTION(KestRemoveDataItem);
    ZOVEDIZA_FUNCTION(KestGetCategoryNumber);
    ZOVEDIZA_FUNCTION(KestGetCategory);
    ZOVEDIZA_FUNCTION(KestReloadCategory);
    ZOVEDIZA_FUNCTION(KestChangeCategory);
    ZOVEDIZA_FUNCTION(KestChangeConditionCP);
    ZOVEDIZA_FUNCTION(KestChangePeriod);
    ZOVEDIZA_FUNCTION(KestSetBaseDateCP);
    ZOVEDIZA_FUNCTION(KestGetNameCP);
    ZOVEDIZA_FUNCTION(KestGetControlPointType);
    ZOVEDIZA_FUNCTION(KestGetPeriod);
    ZOVEDIZA_FUNCTION(KestSetBaseDateDI);
    ZOVEDIZA_FUNCTION(KestChangeConditionDI);
    ZOVEDIZA_FUNCTION(KestGetNameDI);
    ZOVEDIZA_FUNCTION(KestGetConditionDI);
    ZOVEDIZA_FUNCTION(SysFreeString);
    ZOVEDIZA_FUNCTION(SysStringByteLen);
#undef ZOVEDIZA_FUNCTION

    // The bytes of a result (empty for null).
    std::string Text(BSTR text) const {
        return text == nullptr ? std::string()
                               : std::string(reinterpret_cast<const char*>(text), SysStringByteLen(text));
    }
    int32_t ErrorCode() const {
        int32_t code = -1;
        KestGetErrorCode(&code);
        return code;
    }
    // The last message and the status KestGetErrorMessage gave.
    std::string ErrorMessage(int32_t* status = nullptr) const {
        BSTR text = nullptr;
        int32_t ignored = -1;
        KestGetErrorMessage(status == nullptr ? &ignored : status, &text);
        const std::string bytes = Text(text);
        SysFreeString(text);
        return bytes;
    }
};

// The library, loaded on the first call (RTLD_NOW | RTLD_LOCAL); dlerror() of a failed load.
inline const Client& Api(std::string* error = nullptr) {
    static void* handle = dlopen(ZOVEDIZA_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    static const std::string loadError = handle == nullptr ? std::string(dlerror()) : std::string();
    static const Client client(handle);
    if (error != nullptr)
        *error = loadError;
    return client;
}

// A BSTR result the test owns: freed through the library when it goes.
class Result {
public:
    ~Result() { Api().SysFreeString(text_); }
    BSTR* out() { return &text_; }
    BSTR get() const { return text_; }
    std::string bytes() const { return Api().Text(text_); }

private:
    BSTR text_ = nullptr;
};

} // namespace zovediza::testing
