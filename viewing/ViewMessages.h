// The messages of a cache view run, composed exactly as the user sees them.
#pragma once

#include <cstdint>
#include <string>

#include "cache/CacheProbe.h"

namespace tcv {

struct ViewMessage {
  std::u16string Title;
  std::u16string Text;
  bool Information = false;
};

// No cache path was given.
ViewMessage NoCachePathMessage();
// The cache path has this size query result: 0, -1 (missing) or -2 (folder).
ViewMessage CacheFileMessage(int64_t size);
// No DeploymentSlot could be opened.
ViewMessage NoFreeSlotMessage();
// The viewer could not be started, or ended with a failure at once.
ViewMessage ViewerFailedMessage();
// The slot's tessra.xml has no usable cache list.
ViewMessage BrokenConfigMessage();
// The viewer is a Windows program, and a Wine that would start it is not
// installed: none at all, or, for a 32-bit viewer, none that runs 32-bit
// programs.
ViewMessage WineMissingMessage(bool thirtyTwoBitViewer);
// Wine could not tell the path under which the viewer would see the cache.
ViewMessage CachePathUnseenMessage();
// The first tile was unknown at start-up; the viewer still opens, on tile 0, 0.
ViewMessage FirstTileUnknownMessage(const std::u16string& cachePath);
// The first tile could not be read; the probe says why.
ViewMessage CacheUnreadableMessage(const std::u16string& cachePath, const ProbeResult& probe);

}  // namespace tcv
