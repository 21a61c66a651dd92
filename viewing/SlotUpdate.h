// Bringing a deployed slot up to the viewer package this program carries,
// the way an installer upgrades: files the package put there and nobody
// changed are replaced, files the user or the viewer changed stay, with the
// new version beside them as "<name>.new".
#pragma once

#include <cstddef>
#include <string>

#include "platform/Env.h"

namespace tcv {

inline constexpr char16_t kNewVersionSuffix[] = u".new";

// A viewer package in memory.
struct PackageBytes {
  const unsigned char* Data;
  size_t Size;
};

// The package carried inside the executable.
PackageBytes EmbeddedPackage();

// The first step of a deployment: the package's record goes into slotFolder
// unless the slot keeps a readable one, so that what the deployment puts in
// place is known later as the package's own. A record of another package
// stays: the update that follows the deployment still needs it.
Status RecordDeployment(Env& env, const std::u16string& slotFolder,
                        PackageBytes package = EmbeddedPackage());

// Brings slotFolder, which no viewer runs from, up to the package when its
// record names another one; nothing when it names this one or the slot
// keeps no readable record (an earlier version deployed it). For each
// member of the package: missing → written; as the old package had it →
// replaced; as this package has it → left; otherwise the slot's version
// stays and this one is written beside it as "<name>.new" when it differs
// from the old package's. Members that only the old package had are removed
// when unchanged. Nothing is written over in place, the viewer executable
// comes last of the members and the record last of all, so an update cut
// short is completed by the next.
Status UpdateSlot(Env& env, const std::u16string& slotFolder,
                  PackageBytes package = EmbeddedPackage());

}  // namespace tcv
