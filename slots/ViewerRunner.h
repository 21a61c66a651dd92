// How the viewer is started on this system, asked of the seam with the
// viewer's first bytes: before anything is written for a run, from the
// package that slots are completed from, and for the viewer a slot holds.
#pragma once

#include <string>

#include <memory>

#include "platform/ProgramRunner.h"

namespace tcv {

// The first bytes of the package's viewer, which tell how it is run. Reads
// a few bytes of one member, never the whole package: this runs on every
// launch. Fails when the package cannot be read.
Status ReadPackagedViewerHead(std::string* head);

// The runner of a viewer that begins with head. Fails only when this system
// cannot start it (a Windows viewer on Linux without a Wine that runs it).
Status ViewerRunnerFor(Env& env, const std::string& head, std::unique_ptr<ProgramRunner>* runner);

// The runner of the viewer in slotFolder; fails as ViewerRunnerFor. *head,
// when given, receives the viewer's first bytes that told it.
Status SlotViewerRunner(Env& env, const std::u16string& slotFolder,
                        std::unique_ptr<ProgramRunner>* runner, std::string* head = nullptr);

}  // namespace tcv
