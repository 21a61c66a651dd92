// A launch's claim on its slot. A viewer holds its configuration only once
// it has started up, which behind a virus scan of a new executable can take
// many seconds; until then the claim tells other launches that the slot is
// taken. It names the process that has the slot (the launch itself until the
// viewer is started, then the viewer) by an identity that a reused process
// id does not match, so a claim whose process has ended holds nothing and a
// crash never blocks a slot. It also keeps the cache the viewer was given,
// as the user named it and as the viewer sees it.
#pragma once

#include <string>

#include "platform/Env.h"

namespace tcv {

inline constexpr char16_t kClaimName[] = u"TessraCacheView.claim";

struct SlotClaim {
  ProcessIdentity Process;
  std::u16string CachePath;      // as the user opened it
  std::u16string SeenCachePath;  // as the viewer's configuration names it
};

// Puts the claim in place in one step, replacing an earlier one.
Status WriteSlotClaim(Env& env, const std::u16string& slotFolder, const SlotClaim& claim);

// The slot's claim; false when there is none or it cannot be read whole.
bool ReadSlotClaim(Env& env, const std::u16string& slotFolder, SlotClaim* claim);

// True while the process that the slot's claim names runs, and while a
// claim is there that cannot be read. A claim that reads but does not
// parse names nobody.
bool SlotIsClaimed(Env& env, const std::u16string& slotFolder);

// The claim's text and back; exposed for tests.
std::string FormatSlotClaim(const SlotClaim& claim);
bool ParseSlotClaim(const std::string& text, SlotClaim* claim);

}  // namespace tcv
