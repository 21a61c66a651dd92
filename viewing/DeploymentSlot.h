// The folders beside the executable where viewers are deployed and run: the
// SlotRoot "!Tessra" and its numbered DeploymentSlots, one running viewer
// each.
#pragma once

#include <string>

namespace tcv {

inline constexpr char16_t kViewerName[] = u"TessraGPS_multi.exe";
inline constexpr char16_t kConfigName[] = u"tessra.xml";
inline constexpr char16_t kSlotRootName[] = u"!Tessra";
inline constexpr int kHighestSlotNumber = 1000;

// executableFolder + "!Tessra", or "!Tessra" and the first number that no
// file takes, followed by "\".
std::u16string FindSlotRoot(const std::u16string& executableFolder);

// The first slot folder (ending in "\") that no running viewer holds,
// deploying the viewer package into every slot tried that lacks the viewer
// executable. Empty when none of the slots 1 to 1000 can be opened.
std::u16string FindFreeSlot(const std::u16string& slotRoot);

// Unpacks the embedded viewer package into slotFolder.
void DeploySlot(const std::u16string& slotFolder);

}  // namespace tcv
