// A minimal HTTP/1.1 client for the tunnel, in place of the platform's WinINet: one POST per call,
// no connection kept. Only "http" URLs (there is no TLS here: everything the tunnel carries, the
// scrambled password included, crosses the network unencrypted). IPv4.
//
// Failures are WinINet error numbers, which the tunnel maps to its own codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumc {

inline constexpr uint32_t kInetTimeout = 12002;
inline constexpr uint32_t kInetInvalidUrl = 12005;
inline constexpr uint32_t kInetNameNotResolved = 12007;
inline constexpr uint32_t kInetCannotConnect = 12029;
inline constexpr uint32_t kInetAborted = 12030;
inline constexpr uint32_t kInetReset = 12031;
inline constexpr uint32_t kInetInvalidResponse = 12152;
inline constexpr uint32_t kInetOther = 12004;  // internal error

inline constexpr size_t kUrlCanonicalMax = 2084;
inline constexpr size_t kUrlHostMax = 256;
inline constexpr size_t kUrlPathMax = 2048;
inline constexpr const char* kUserAgent = "PellaClient";

struct HttpUrl {
    std::string host;
    uint16_t port = 80;
    std::string path;  // with its query; "/" at least
};

// Splits an http URL; false for another scheme, an empty or too long host, a bad port or a too
// long path.
bool SplitHttpUrl(const std::string& url, HttpUrl* out);

struct HttpPost {
    HttpUrl url;
    std::string proxyHost;  // empty: direct
    uint16_t proxyPort = 0;
    std::string body;
    int timeoutMs = 0;        // connect, send and receive; 0 or less: no limit
    int exchangeMs = 0;       // the whole exchange, connect to the last byte; 0 or less: no limit
    size_t responseLimit = 0; // the longest response body accepted
};

// Posts; on success *status is the HTTP status and *response the body (at most responseLimit
// bytes; a longer one is cut there). Returns 0 or a WinINet error number.
uint32_t PostHttp(const HttpPost& post, int* status, std::string* response);

}  // namespace lumc
