#include "platform/ProgramRunner.h"

namespace tcv {
namespace {

class Native final : public ProgramRunner {
 public:
  explicit Native(Env& env) : env_(env) {}
  bool ThroughWine() const override { return false; }
  Status Start(const std::u16string& path, const std::u16string& folder,
               std::unique_ptr<StartedProgram>* program) override {
    return env_.StartProgram(path, folder, program);
  }
  Status PathSeenBy(const std::u16string& path, std::u16string* seen) override {
    *seen = path;
    return Status::Ok();
  }
  Status PathFromSeenBy(const std::u16string& seen, std::u16string* path) override {
    *path = seen;
    return Status::Ok();
  }
  // Its holds on files show in every open.
  bool FolderInUse(const std::u16string&) override { return false; }

 private:
  Env& env_;
};

}  // namespace

std::unique_ptr<ProgramRunner> NativeRunner(Env& env) { return std::make_unique<Native>(env); }

}  // namespace tcv
