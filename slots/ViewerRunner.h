// How the viewer is started on this system is asked of the seam
// (Env::RunnerFor) with the viewer's first bytes, read from the package
// that every slot is deployed from, once per launch.
#pragma once

#include <string>

#include <memory>

#include "platform/ProgramRunner.h"

namespace tcv {

// The first bytes of the package's viewer, which tell how it is run. Reads
// a few bytes of one member, never the whole package: this runs on every
// launch. Fails when the package cannot be read.
Status ReadPackagedViewerHead(std::string* head);


}  // namespace tcv
