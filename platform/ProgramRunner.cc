/*
 * Supplies the runner for programs the system starts itself, which passes starts to an Env and
 * leaves paths unchanged, and a bounds-checked reader of the machine field in a PE header.
 */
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
  // Borrowed, so the Env must outlive the runner.
  Env& env_;
};

}  // namespace

std::unique_ptr<ProgramRunner> NativeRunner(Env& env) { return std::make_unique<Native>(env); }

uint16_t PeMachine(const std::string& head) {
  // Little-endian read without a bounds check of its own: bytes 64 86 give 0x8664.
  auto at = [&](size_t offset, size_t count) {
    uint32_t value = 0;
    for (size_t i = count; i-- > 0;)
      value = value << 8 | static_cast<unsigned char>(head[offset + i]);
    return value;
  };
  if (head.size() < 0x40 || head.compare(0, 2, "MZ") != 0) return 0;
  uint32_t pe = at(0x3C, 4);
  // Testing pe first keeps the unsigned subtraction from wrapping; 6 is the signature's 4 bytes
  // plus the machine's 2.
  if (pe > head.size() || head.size() - pe < 6) return 0;
  if (head.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
  return static_cast<uint16_t>(at(pe + 4, 2));
}

}  // namespace tcv
