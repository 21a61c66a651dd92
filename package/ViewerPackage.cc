#include "package/ViewerPackage.h"

// The marks of the embedded archive (cmake/ViewerPackage.cmake).
extern "C" const unsigned char tcv_viewer_package_start[];
extern "C" const unsigned char tcv_viewer_package_end[];

namespace tcv {

const unsigned char* ViewerPackageStart() { return tcv_viewer_package_start; }

uint32_t ViewerPackageLength() {
  return static_cast<uint32_t>(tcv_viewer_package_end - tcv_viewer_package_start);
}

}  // namespace tcv
