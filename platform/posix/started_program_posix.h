// Programs started by this process, and whether a process still runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Env.h"

namespace tcv {

// Starts argv[0] with the arguments argv, in workdir, in a session of its
// own (so that it outlives a closing terminal, like a program started from a
// desktop), without waiting for it. path is the program the failure names.
Status SpawnProgram(std::vector<std::string> argv, const std::string& workdir,
                    const std::u16string& path, std::unique_ptr<StartedProgram>* started);

// The identity of the running process pid; StartTime 0 when it has none
// (it has ended, or cannot be looked at).
ProcessIdentity IdentityOf(uint64_t pid);

// True while the process who names runs: same id, same start time, not
// ended.
bool ProcessRunsNow(const ProcessIdentity& who);

}  // namespace tcv
