// SIGINT and SIGTERM end morvSelect as a failure ends it: the message on standard error, exit
// status 1, and the results of the interrupted run taken back, so that the earlier results stay as
// they were and no torn one is left.
//
// The engine writes a new result to its temporary (include/q7mzQevaResult.h) and appends to an
// appended one in place. The handler, which may call nothing of the engine, removes each output's
// temporary and cuts each appended output back to the length it had before the run; both are
// measured here before the run starts. Everything the handler touches is made beforehand, so it
// only calls unlink, truncate, write and _exit.
#pragma once

#include <string>

namespace qv::morvsel {

// Installs the handlers; from now on a signal writes its message and exits with status 1.
void InstallInterruptHandlers();
// Names an output of the coming run (before the run starts): its path and write mode.
void AddInterruptOutput(const std::string& path, int writeMode);
// Makes the outputs named so far known to the handler. Called once, before the run.
void ArmInterruptOutputs();
// After the run: the outcome stands, a signal now is held until the program has ended.
void HoldInterrupts();

} // namespace qv::morvsel
