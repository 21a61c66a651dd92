// The folders beside the executable where viewers are deployed and run: the
// SlotRoot "!Tessra" and its numbered DeploymentSlots, one running viewer
// each.
#pragma once

#include <string>

#include "platform/Env.h"
#include "package/Deployment.h"
#include "platform/ProgramRunner.h"

namespace tcv {

inline constexpr char16_t kViewerName[] = u"TessraGPS_multi.exe";
inline constexpr char16_t kConfigName[] = u"tessra.xml";
inline constexpr char16_t kSlotRootName[] = u"!Tessra";
inline constexpr char16_t kLaunchLockName[] = u"launch.lock";
inline constexpr int kHighestSlotNumber = 1000;

// Makes the slot root when it is missing, private to this user (only this
// user, the system and its administrators may change or read it); an
// existing one must be this user's own (kUntrusted otherwise).
Status MakeSlotRoot(Env& env, const std::u16string& slotRoot);

// executableFolder + "!Tessra", or "!Tessra" and the first number that no
// file takes, followed by "\".
std::u16string FindSlotRoot(Env& env, const std::u16string& executableFolder);

// The folder of slot number in slotRoot, ending in "\".
std::u16string SlotFolder(const std::u16string& slotRoot, int number);

// True when slotFolder holds the viewer executable and a configuration that
// is not empty.
bool SlotIsWhole(Env& env, const std::u16string& slotFolder);

// The package carried inside the executable.
PackageBytes EmbeddedPackage();

// Ok when slotFolder, if it is there, and the viewer it would start are
// this user's own; kUntrusted otherwise: a slot that another account could
// have changed is never written or run.
Status TestSlotIsOwn(Env& env, const std::u16string& slotFolder);

// Why a slot could not be deployed.
struct SlotProblem {
  Status Cause;
  // The slot's folder itself could not be made.
  bool AtFolder = false;
  // This launch made the slot's folder or changed anything in it: a failure
  // there is hardly the slot's own.
  bool Wrote = false;
};

// The one way into a slot's deployment, for a slot that no viewer runs
// from (TestSlot said so): makes its folder, then, unless the slot is whole
// and its record names this package (one small read), deploys the package
// into it (package/Deployment.h): a first deployment, one cut short and an
// upgrade alike. Fails with kNotRegularFile when the slot is still not
// whole after it.
SlotProblem DeploySlot(Env& env, const std::u16string& slotFolder,
                       PackageBytes package = EmbeddedPackage());

// Ok when no viewer holds the slot. Opens the slot's configuration sharing
// everything, so it fails exactly while a running viewer holds it
// (kSharingViolation), or when it cannot be opened at all; a missing one
// holds nothing. A viewer
// that runs from the slot counts as holding it (its program's file cannot
// be opened for writing), as does a viewer that Wine runs while it works in
// the slot, and the process that a claim in the slot names while it runs.
Status TestSlot(Env& env, const std::u16string& slotFolder, ProgramRunner& runner);

// Ok when no program started from the slot's viewer file runs: the file
// opens for writing, or there is none. While one runs the system refuses
// the open (Linux ETXTBSY, Windows a sharing violation: kSharingViolation).
// Any other failure cannot tell that none runs and is returned as it came,
// so that the slot is not given to a second viewer. A viewer that Wine runs
// is not seen here.
Status TestViewerFile(Env& env, const std::u16string& slotFolder);

// True while another open holds the slot's configuration without sharing:
// a viewer has started up there.
bool ViewerHoldsConfiguration(Env& env, const std::u16string& slotFolder);

}  // namespace tcv
