// Deploying the viewer package into a folder: a first deployment and an
// upgrade alike, planned first (package/DeploymentPlan.h), then carried
// out in an order that a crash or a power loss at any point leaves
// completable by the next deployment.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Env.h"

namespace tcv {

// A viewer package in memory.
struct PackageBytes {
  const unsigned char* Data;
  size_t Size;
};

// Brings folder, which exists, to package. The folder's record, when
// it can be trusted, tells the program's files from the user's; without one
// only files identical to the package are the program's. The order:
// removals, folders, every new content under its partial name (the package
// written beside as an archive, unpacked and deleted), one flush of the
// file system, then each into its place, program (a member's name, "\"
// separators) last and made runnable, a flush, the new record, which names
// only what was placed or found identical, and a last flush. Until the
// record is in place the folder is planned again by the next deployment,
// which finds what is done already as the package's own. *wrote tells
// whether anything in the folder was changed, also when it fails. A
// conflict of kinds (see PlanDeployment) fails with kExists having written
// nothing; a package whose directory cannot be read fails with kBadData.
Status DeployPackage(Env& env, const std::u16string& folder, PackageBytes package,
                     const std::u16string& program, bool* wrote);

}  // namespace tcv
