// Bringing a deployed slot up to the viewer package this program carries,
// the way an installer upgrades: files the package put there and nobody
// changed are replaced, files the user or the viewer changed stay, with the
// new version beside them as "<name>.new" (package/Deployment.h).
#pragma once

#include <string>

#include "package/Deployment.h"
#include "platform/Env.h"

namespace tcv {

// The package carried inside the executable.
PackageBytes EmbeddedPackage();

// Brings slotFolder, which no viewer runs from, up to the package unless
// its record names this package already, which costs one small read. A slot
// without a record that can be trusted is completed: what is identical to
// the package is recorded as the program's, the rest is the user's.
// *wrote tells whether anything in the slot was changed, also when it fails.
Status UpdateSlot(Env& env, const std::u16string& slotFolder, bool* wrote,
                  PackageBytes package = EmbeddedPackage());

}  // namespace tcv
