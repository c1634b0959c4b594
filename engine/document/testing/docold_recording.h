// The recording stand-in of the older-format document, for the current document's tests.
//
// A test-only shared library that defines every member of CZovEdizDocOld. A test program links it in
// front of the engine stack, so its definitions interpose on those of LUM_OO_9000 and the document's
// calls land here. Each call is recorded; a call can be scripted to fail, and CopyToCZovEdizDoc runs
// the test's action on the current document (what a real archive would have filled in).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/fwd.h"
#include "qv_export.h"

namespace docold_recording {

struct Call {
    std::string name;                         // "CopyFromCZovEdizDoc", "LoadDocument", ...
    const CZovEdizDoc* document = nullptr;    // CopyFrom and CopyTo
    const CZovEdizSession* session = nullptr; // the document's session at CopyFrom and CopyTo
    unsigned short saveVersion = 0;           // the document's save catalog version at CopyFrom
    std::string path;                         // LoadDocument and SaveDocument
    int mode = 0;                             // SaveDocument
};

// The calls since the last Reset, in order.
QV_EXPORT const std::vector<Call>& Calls();
QV_EXPORT std::vector<std::string> CallNames();
// Forgets the calls, the scripted failure and the action.
QV_EXPORT void Reset();

// The next call of `name` raises CZovEdizException(message, onServer, code) instead of doing its work;
// a negative code raises a std::runtime_error.
QV_EXPORT void FailNext(const std::string& name, int code, const std::string& message = "", bool onServer = false);
// Run by CopyToCZovEdizDoc on the current document, after it was emptied.
QV_EXPORT void OnCopyTo(std::function<void(CZovEdizDoc*)> action);

// What a successful SaveDocument writes at its path: "QDE>" and the save catalog version taken by
// CopyFromCZovEdizDoc, so that a test can tell the stand-in's file from the current writer's.
QV_EXPORT std::string SavedBytes(unsigned short version);

} // namespace docold_recording
