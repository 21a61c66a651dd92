#include "viewing/SlotUpdate.h"

#include "package/PackageRecord.h"
#include "package/ViewerPackage.h"
#include "viewing/DeploymentSlot.h"

namespace tcv {

PackageBytes EmbeddedPackage() { return {ViewerPackageStart(), ViewerPackageLength()}; }

Status UpdateSlot(Env& env, const std::u16string& slotFolder, bool* wrote, PackageBytes package) {
  *wrote = false;
  // Nearly always the record names this package: the digests tell, the
  // members stay unread.
  std::string kept;
  if (ReadPackageDigest(env, slotFolder, &kept).ok() &&
      kept == PackageDigest(package.Data, package.Size))
    return Status::Ok();
  return DeployPackage(env, slotFolder, package, kViewerName, wrote).Within("update slot");
}

}  // namespace tcv
