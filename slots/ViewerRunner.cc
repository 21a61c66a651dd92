/*
 * Hands the package's bounds to ReadMemberHead, which fetches the first kProgramHeadSize bytes of
 * the member kViewerName.
 */
#include "slots/ViewerRunner.h"

#include "package/MemberHead.h"
#include "package/ViewerPackage.h"
#include "slots/DeploymentSlot.h"

namespace tcv {

Status ReadPackagedViewerHead(std::string* head) {
  return ReadMemberHead(ViewerPackageStart(), ViewerPackageLength(), kViewerName,
                        kProgramHeadSize, head);
}

}  // namespace tcv
