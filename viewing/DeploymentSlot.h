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
inline constexpr char16_t kLaunchLockName[] = u"launch.lock";
inline constexpr int kHighestSlotNumber = 1000;

// executableFolder + "!Tessra", or "!Tessra" and the first number that no
// file takes, followed by "\".
std::u16string FindSlotRoot(Env& env, const std::u16string& executableFolder);

// The outcome of the slot search, with the causes that support needs when
// it went wrong.
struct SlotSearch {
  std::u16string Slot;   // the free slot folder, ending in "\"; empty for none
  Status DeployFailure;  // the first deployment that could not make its slot whole
  Status TestFailure;    // the last slot test that failed
};

// The first slot folder that no running viewer holds. A slot is whole when
// its viewer executable and its configuration are in place; every slot tried
// that is not whole is completed from the viewer package first, writing only
// what is missing. A slot that cannot be made whole is passed over; a full
// disk ends the search.
SlotSearch FindFreeSlot(Env& env, const std::u16string& slotRoot);

// True when slotFolder holds the viewer executable and a configuration that
// is not empty.
bool SlotIsWhole(Env& env, const std::u16string& slotFolder);

// Completes slotFolder from the embedded viewer package: every member that
// is missing is unpacked, the viewer executable last. Fails with the first
// step's cause, or when the slot is still not whole afterwards.
Status DeploySlot(Env& env, const std::u16string& slotFolder);

// Opens the slot's configuration as the slot test does: sharing everything,
// so it fails exactly while a running viewer holds it (kSharingViolation),
// or when the configuration is missing or cannot be opened at all. A viewer
// that Wine runs counts as holding it while it works in the slot.
Status TestSlot(Env& env, const std::u16string& slotFolder);

}  // namespace tcv
