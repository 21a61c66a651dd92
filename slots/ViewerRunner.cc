#include "slots/ViewerRunner.h"

#include <memory>

#include "package/MemberHead.h"
#include "package/ViewerPackage.h"
#include "slots/DeploymentSlot.h"

namespace tcv {

Status ReadPackagedViewerHead(std::string* head) {
  return ReadMemberHead(ViewerPackageStart(), ViewerPackageLength(), kViewerName,
                        kProgramHeadSize, head);
}

Status ViewerRunnerFor(Env& env, const std::string& head, std::unique_ptr<ProgramRunner>* runner) {
  return env.RunnerFor(head, runner);
}

Status SlotViewerRunner(Env& env, const std::u16string& slotFolder,
                        std::unique_ptr<ProgramRunner>* runner, std::string* headRead) {
  std::string head(kProgramHeadSize, '\0');
  size_t got = 0;
  std::unique_ptr<File> file;
  // A viewer that cannot be read here is reported by its start.
  if (!env.OpenFile(slotFolder + kViewerName, kAccessRead, FileCreation::kOpenExisting,
                    kShareRead | kShareWrite | kShareDelete, &file)
           .ok() ||
      !file->Read(head.data(), head.size(), &got).ok())
    got = 0;
  head.resize(got);
  if (headRead) *headRead = head;
  return env.RunnerFor(head, runner);
}

}  // namespace tcv
