// The server-version gates of the layer. A gated method reads the server's version with
// PUMC_GetVersion every time it is called (one request each, nothing cached) and takes its newer form
// at or above the gate's threshold, its older form below. A version that cannot be read counts as 0
// (older form), except at the gates that report it: there the version request's message is
// registered and the method gives 0.
//
// PUMC_GetVersion copies the engine base's whole message fields, so its buffers are 12 and 1024 bytes;
// what is registered is at most 255 characters like every message.
#pragma once

#include <cstdint>

#include "serveraccess/regmessage.h"

namespace lumi {

enum class VersionUnreadable { kCountsAsZero, kReported };

// Every gate of the layer, by what it switches.
enum class Gate {
    kCodesSixAndSeven,   // CQDEICommand::ChangeCodebyInfo, ChangeCodebyInfoMas, CreateCodebyInfo,
                         // GetFieldName, GetFieldNameEx: codes 6 and 7 sent as they are
    kColumnKindRow,      // CQDEIDictionaryInfo::GetDataCol, GetDataColRxB, GetDataColNarrow: the newer
                         // row of the column-kind table
    kItemListRequest,    // CQDEIDictionaryInfo::GetDataCol: the newer item-list request
    kCaseAndInOption,    // CQDEICommand::SetCaseOption, SetInOption: one request per element
    kDateAggInfo,        // CQDEICommand::SetDateAggInfo: one request per element
    kAggKindAndSubTotal, // CQDEICommand::SetAggKind, SetSubTotalInfo: the requests are sent
};

struct GateRow {
    Gate gate;
    uint32_t threshold;
    VersionUnreadable unreadable;
};

inline constexpr GateRow kVersionGates[] = {
    {Gate::kCodesSixAndSeven, 50200010, VersionUnreadable::kCountsAsZero},
    {Gate::kColumnKindRow, 40300000, VersionUnreadable::kCountsAsZero},
    {Gate::kItemListRequest, 50100000, VersionUnreadable::kCountsAsZero},
    {Gate::kCaseAndInOption, 40300000, VersionUnreadable::kReported},
    {Gate::kDateAggInfo, 50200000, VersionUnreadable::kReported},
    {Gate::kAggKindAndSubTotal, 40200000, VersionUnreadable::kCountsAsZero},
};

constexpr const GateRow& GateRowOf(Gate gate) {
    for (const GateRow& row : kVersionGates)
        if (row.gate == gate)
            return row;
    return kVersionGates[0]; // not reached: every gate has its row
}

constexpr bool IsNewerForm(Gate gate, uint32_t version) {
    return version >= GateRowOf(gate).threshold;
}

// Servers below kCodesSixAndSeven know codes 1 and 4 in place of 6 and 7.
constexpr int32_t CodeForOlderServer(int32_t code) {
    return code == 6 ? 1 : code == 7 ? 4 : code;
}

// One version request. kCountsAsZero: *version is the server's or 0 when it cannot be read; always
// true. kReported: a version that cannot be read registers the request's message and gives false.
bool ReadServerVersion(void* cv, CQDEDRegisterMessage* messages, VersionUnreadable unreadable, uint32_t* version);

// The version request for `gate`: *newer tells the form to take. false only at a reporting gate whose
// version cannot be read (the message registered); the method then gives 0.
bool PassGate(void* cv, CQDEDRegisterMessage* messages, Gate gate, bool* newer);

} // namespace lumi
