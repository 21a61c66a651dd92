#include "package/MemberHead.h"

#include <memory>

#include "files/Text.h"
#include "package/ArchiveReader.h"

namespace tcv {

Status ReadMemberHead(const unsigned char* archive, size_t size, const std::u16string& name,
                      size_t count, std::string* head) {
  head->clear();
  Status status;
  auto reader = ArchiveReader::OpenMemory(archive, size, u"the viewer package", &status);
  if (!reader) return status;
  std::u16string wanted = name;
  ReplaceAll(wanted, u"\\", u"/");
  for (;;) {
    bool found = false;
    status = reader->NextEntry(&found);
    if (!status.ok()) return status;
    if (!found)
      return Status::Error(ErrorKind::kNotFound, "read package member", name, 0,
                           "no such member in the package");
    if (reader->EntryName() == wanted) return reader->ReadHead(count, head);
  }
}

}  // namespace tcv
