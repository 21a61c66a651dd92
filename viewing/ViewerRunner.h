// How the viewer is started on this system, asked of the seam with the
// viewer's first bytes: before anything is written for a run, from the
// package that slots are completed from, and for the viewer a slot holds.
#pragma once

#include <string>

#include <memory>

#include "platform/ProgramRunner.h"

namespace tcv {

// The runner of the package's viewer. Fails only when this system cannot
// start it (a Windows viewer on Linux without Wine); a package that cannot
// be read is left to the deployment to report.
Status PackagedViewerRunner(Env& env, std::unique_ptr<ProgramRunner>* runner);

// The runner of the viewer in slotFolder; fails as PackagedViewerRunner.
Status SlotViewerRunner(Env& env, const std::u16string& slotFolder,
                        std::unique_ptr<ProgramRunner>* runner);

}  // namespace tcv
