// The viewer's first bytes are read from the package on every launch: any
// archive gives them, or a failure with its cause, never more bytes than
// asked and never a read outside the archive.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "package/MemberHead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 4096;
  std::string head;
  tcv::Status status = tcv::ReadMemberHead(data, size, u"TessraGPS_multi.exe", kHead, &head);
  if (head.size() > kHead) std::abort();
  if (!status.ok() && status.text().empty()) std::abort();
  return 0;
}
