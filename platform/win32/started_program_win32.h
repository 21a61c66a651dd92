// Programs started by this process, and whether a process still runs.
#pragma once

#include <memory>
#include <string>

#include "platform/Env.h"

namespace tcv {

// Starts the program at path, with "path" in double quotes as its whole
// command line and folder as its working folder, without waiting for it.
Status CreateProgramProcess(const std::u16string& path, const std::u16string& folder,
                            std::unique_ptr<StartedProgram>* started);

// True while the process who names runs: same id, same creation time, not
// ended. A process that cannot be opened for want of rights counts as
// running.
bool ProcessRunsNow(const ProcessIdentity& who);

// This process.
ProcessIdentity CurrentProcessIdentity();

}  // namespace tcv
