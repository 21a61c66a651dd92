// Cache-view mode: from the cache path in ProgramState to a running viewer.
#pragma once

#include <string>

#include "viewing/ViewEffects.h"

namespace tcv {

// Validates CachePath, finds or deploys a free DeploymentSlot beside the
// executable, points the slot's tessra.xml at the cache and at a remembered
// position or the centre of its first tile, records the positions and
// starts the viewer. 0 when the viewer was started, 1 when a message told
// the user why not.
int ViewRun();

// The same with the effects and the executable's path given, so that a test
// can watch the effects and place the executable's folder.
int ViewRun(ViewEffects& effects, const std::u16string& executablePath);

}  // namespace tcv
