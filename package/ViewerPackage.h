// The viewer distribution carried inside the executable as one ZIP archive.
// Its bytes lie in read-only data between two marks placed by the build; the
// length is the distance between them and is recorded nowhere else.
#pragma once

#include <cstdint>

namespace tcv {

// The name under which a DeploymentSlot receives the package before it is
// unpacked there and deleted again.
inline constexpr char16_t kPackageArchiveName[] = u"Tessra_v2.9.5_no_folder_start.zip";

const unsigned char* ViewerPackageStart();
uint32_t ViewerPackageLength();

}  // namespace tcv
