#include "package/ProgramFiles.h"

#include "package/MemberHead.h"

namespace tcv {
namespace {

bool IsProgramImage(const std::string& head) {
  return head.compare(0, 2, "MZ") == 0 || head.compare(0, 4, "\x7f" "ELF") == 0;
}

}  // namespace

Status FindProgramFiles(const unsigned char* archive, size_t size, const PackageRecord& record,
                        std::set<std::u16string>* programs) {
  programs->clear();
  for (const RecordedMember& member : record.Members) {
    std::string head;
    Status read = ReadMemberHead(archive, size, member.Name, 4, &head);
    // A member that the record names but that cannot be read is a damaged
    // package, as the unpacking would find it.
    if (!read.ok())
      return Status::Error(ErrorKind::kBadData, "find program files", member.Name, 0,
                           read.ToString());
    if (IsProgramImage(head)) programs->insert(member.Name);
  }
  return Status::Ok();
}

}  // namespace tcv
