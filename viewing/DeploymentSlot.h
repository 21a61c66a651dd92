// The folders beside the executable where viewers are deployed and run: the
// SlotRoot "!Tessra" and its numbered DeploymentSlots, one running viewer
// each.
#pragma once

#include <string>

#include "platform/Env.h"

namespace tcv {

inline constexpr char16_t kViewerName[] = u"TessraGPS_multi.exe";
inline constexpr char16_t kConfigName[] = u"tessra.xml";
inline constexpr char16_t kSlotRootName[] = u"!Tessra";
inline constexpr int kHighestSlotNumber = 1000;

// executableFolder + "!Tessra", or "!Tessra" and the first number that no
// file takes, followed by "\".
std::u16string FindSlotRoot(Env& env, const std::u16string& executableFolder);

// The outcome of the slot search, with the causes that support needs when
// it went wrong.
struct SlotSearch {
  std::u16string Slot;  // the free slot folder, ending in "\"; empty for none
  Status DeployFailure;  // the first deployment that failed
  Status TestFailure;    // the last slot test that failed
};

// The first slot folder that no running viewer holds, deploying the viewer
// package into every slot tried that lacks the viewer executable.
SlotSearch FindFreeSlot(Env& env, const std::u16string& slotRoot);

// Unpacks the embedded viewer package into slotFolder; the first step that
// failed, though every step is tried.
Status DeploySlot(Env& env, const std::u16string& slotFolder);

}  // namespace tcv
