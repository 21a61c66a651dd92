// A file cut short by another program while it is mapped turns every access
// past its new end into SIGBUS. Files here are shared only by convention
// (see env_posix.cc), so that must not end the process: a guard takes the
// signal for the mapped ranges it knows, puts zero pages in the range's
// place so that the access completes, and marks the mapping cut short.
#include "platform/posix/mapping_posix.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace tcv {

namespace {

// A handful of files are mapped at once at most; a mapping that finds no
// free slot is read as a copy instead.
constexpr int kSlots = 16;

struct GuardedRange {
  std::atomic<uintptr_t> Begin{0};
  std::atomic<uintptr_t> End{0};
  std::atomic<bool> CutShort{false};
};

GuardedRange gRanges[kSlots];
struct sigaction gPreviousAction;

void OnBusError(int signal, siginfo_t* info, void* context) {
  uintptr_t at = reinterpret_cast<uintptr_t>(info->si_addr);
  for (GuardedRange& range : gRanges) {
    uintptr_t begin = range.Begin.load();
    uintptr_t end = range.End.load();
    if (begin != 0 && at >= begin && at < end) {
      mmap(reinterpret_cast<void*>(begin), end - begin, PROT_READ,
           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      range.CutShort.store(true);
      return;
    }
  }
  // Not a mapped file's: as it would have been without the guard.
  if (gPreviousAction.sa_flags & SA_SIGINFO) {
    gPreviousAction.sa_sigaction(signal, info, context);
  } else if (gPreviousAction.sa_handler != SIG_DFL && gPreviousAction.sa_handler != SIG_IGN) {
    gPreviousAction.sa_handler(signal);
  } else {
    sigaction(SIGBUS, &gPreviousAction, nullptr);  // the fault recurs and ends the process
  }
}

void InstallGuard() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPreviousAction);
  });
}

GuardedRange* TakeSlot(uintptr_t begin, uintptr_t end) {
  for (GuardedRange& range : gRanges) {
    uintptr_t free = 0;
    if (range.Begin.compare_exchange_strong(free, begin)) {
      range.CutShort.store(false);
      range.End.store(end);
      return &range;
    }
  }
  return nullptr;
}

class PosixMapping final : public FileMapping {
 public:
  PosixMapping(void* data, size_t size, GuardedRange* range)
      : data_(data), size_(size), range_(range) {}
  ~PosixMapping() override {
    if (size_ == 0) return;
    munmap(data_, size_);
    range_->End.store(0);
    range_->Begin.store(0);
  }

  std::string_view Bytes() const override {
    return std::string_view(static_cast<const char*>(data_), size_);
  }
  bool CutShort() const override { return range_ && range_->CutShort.load(); }

 private:
  void* data_;
  size_t size_;
  GuardedRange* range_;
};

}  // namespace

Status MapWholeFile(int fd, const std::u16string& path, std::unique_ptr<FileMapping>* mapping) {
  struct stat st;
  if (fstat(fd, &st) != 0) return SystemError("map", path, errno);
  size_t size = static_cast<size_t>(st.st_size);
  if (size == 0) {
    *mapping = std::make_unique<PosixMapping>(nullptr, 0, nullptr);
    return Status::Ok();
  }
  InstallGuard();
  // The pages are in memory already, usually: mapping them all at once
  // costs less than taking them one fault at a time.
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) return SystemError("map", path, errno);
  uintptr_t begin = reinterpret_cast<uintptr_t>(data);
  GuardedRange* range = TakeSlot(begin, begin + size);
  if (!range) {
    munmap(data, size);
    return Status::Error(ErrorKind::kOther, "map", path, 0, "too many files mapped at once");
  }
  *mapping = std::make_unique<PosixMapping>(data, size, range);
  return Status::Ok();
}

}  // namespace tcv
