#include "cache/EnvVfs.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/platform.h"

namespace tcv {
namespace {

thread_local EnvVfsScope* currentScope = nullptr;

// Longer than any path either system opens, with room for "-journal".
constexpr int kMaxName = 8192;

// The header byte that tells which readers may read the file; 2 asks for a
// write-ahead log.
constexpr size_t kReadVersionOffset = 19;

// Locks. A writer in another process (the viewer) orders its transactions by
// SQLite's byte-range locks on the database file. Env has no such locks: its
// sharing modes refuse whole opens, which would shut the viewer out of its own
// cache, and on Linux only this seam sees them. A reader without the writer's
// locks could read a page that the writer is halfway through rewriting, and
// could not tell a live writer's journal from one left by a crash. So the locks
// are taken the way every SQLite on the system takes them, on a second handle
// of the same file opened by SQLite's own file system for the system; every
// byte is still read through Env, but the file must be where the system finds
// it (an Env that keeps its files in memory cannot be probed). A read-only
// connection needs no more than the shared lock, and anything higher is
// refused. On Linux these locks belong to the process, and closing any
// descriptor of the file drops them: SQLite releases its lock before it closes
// the file, and nothing else of the program holds the cache open while the
// probe reads it.
class SystemLock final {
 public:
  ~SystemLock() {
    if (file_ && file_->pMethods) file_->pMethods->xClose(file_);
    sqlite3_free(file_);
    sqlite3_free_filename(name_);
  }

  int Open(sqlite3_vfs* system, const std::u16string& path) {
    // The system's file system looks for query parameters behind a
    // database's name, so the name is laid out as SQLite lays out its own.
    std::string native = NativePathUtf8(path);
    name_ = sqlite3_create_filename(native.c_str(), (native + "-journal").c_str(),
                                    (native + "-wal").c_str(), 0, nullptr);
    file_ = static_cast<sqlite3_file*>(sqlite3_malloc(system->szOsFile));
    if (!name_ || !file_) return SQLITE_NOMEM;
    std::memset(file_, 0, static_cast<size_t>(system->szOsFile));
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB;
    return system->xOpen(system, name_, file_, flags, &flags);
  }

  int Lock(int level) { return file_->pMethods->xLock(file_, level); }
  int Unlock(int level) { return file_->pMethods->xUnlock(file_, level); }
  int CheckReserved(int* reserved) {
    return file_->pMethods->xCheckReservedLock(file_, reserved);
  }

 private:
  sqlite3_filename name_ = nullptr;
  sqlite3_file* file_ = nullptr;
};

struct OpenState {
  EnvVfsScope* scope = nullptr;
  std::unique_ptr<File> file;
  int64_t position = 0;  // where the next Read reads; -1 when unknown
  bool mainDatabase = false;
  std::unique_ptr<SystemLock> lock;  // the database's only; journals are read once, unlocked
};

// What SQLite allocates per open file (szOsFile).
struct VfsFile {
  sqlite3_file base;
  OpenState* state;
};

OpenState& StateOf(sqlite3_file* file) { return *reinterpret_cast<VfsFile*>(file)->state; }

sqlite3_vfs* SystemVfs(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

int CloseFile(sqlite3_file* file) {
  auto* vfsFile = reinterpret_cast<VfsFile*>(file);
  delete vfsFile->state;
  vfsFile->state = nullptr;
  return SQLITE_OK;
}

Status ReadAt(OpenState& open, unsigned char* bytes, size_t wanted, int64_t offset,
              size_t* total) {
  *total = 0;
  Status status = open.position == offset ? Status::Ok() : open.file->Seek(offset);
  while (status.ok() && *total < wanted) {
    size_t got = 0;
    status = open.file->Read(bytes + *total, wanted - *total, &got);
    if (got == 0) break;
    *total += got;
  }
  open.position = status.ok() ? offset + static_cast<int64_t>(*total) : -1;
  return status;
}

int ReadFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  OpenState& open = StateOf(file);
  auto* bytes = static_cast<unsigned char*>(buffer);
  size_t wanted = static_cast<size_t>(amount), total = 0;
  Status status = ReadAt(open, bytes, wanted, offset, &total);
  if (!status.ok()) {
    open.scope->Remember(status);
    return SQLITE_IOERR_READ;
  }
  if (open.mainDatabase && offset == 0 && total > kReadVersionOffset &&
      bytes[kReadVersionOffset] == 2)
    open.scope->NoteWriteAheadLog();
  if (total < wanted) {
    // SQLite's rule for reading past the end: zeros, and a code that says so.
    std::memset(bytes + total, 0, wanted - total);
    return SQLITE_IOERR_SHORT_READ;
  }
  return SQLITE_OK;
}

int RefuseWrite(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int RefuseTruncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
int SyncNothing(sqlite3_file*, int) { return SQLITE_OK; }

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  OpenState& open = StateOf(file);
  int64_t bytes = 0;
  Status status = open.file->Size(&bytes);
  if (!status.ok()) {
    open.scope->Remember(status);
    return SQLITE_IOERR_FSTAT;
  }
  *size = bytes;
  return SQLITE_OK;
}

int LockFile(sqlite3_file* file, int level) {
  OpenState& open = StateOf(file);
  if (!open.lock) return SQLITE_OK;
  if (level > SQLITE_LOCK_SHARED) return SQLITE_READONLY;
  return open.lock->Lock(level);
}

int UnlockFile(sqlite3_file* file, int level) {
  OpenState& open = StateOf(file);
  return open.lock ? open.lock->Unlock(level) : SQLITE_OK;
}

int CheckReservedLock(sqlite3_file* file, int* reserved) {
  OpenState& open = StateOf(file);
  *reserved = 0;
  return open.lock ? open.lock->CheckReserved(reserved) : SQLITE_OK;
}

int FileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int SectorSize(sqlite3_file*) { return 4096; }
int DeviceCharacteristics(sqlite3_file*) { return 0; }

const sqlite3_io_methods kIoMethods = {
    1,
    CloseFile,
    ReadFile,
    RefuseWrite,
    RefuseTruncate,
    SyncNothing,
    FileSize,
    LockFile,
    UnlockFile,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    // Version 2 and later: shared memory and memory maps, which a reader
    // that writes nothing has no use for.
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

Status OpenLockHandle(sqlite3_vfs* vfs, const std::u16string& path, OpenState& open) {
  open.lock = std::make_unique<SystemLock>();
  sqlite3_vfs* system = SystemVfs(vfs);
  if (open.lock->Open(system, path) == SQLITE_OK) return Status::Ok();
  int code = system->xGetLastError(system, 0, nullptr);
  if (code != 0) return SystemError("open for locks", path, code);
  return Status::Error(ErrorKind::kOther, "open for locks", path, 0,
                       "the system's database file system refused the file");
}

int OpenFile(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* vfsFile = reinterpret_cast<VfsFile*>(file);
  vfsFile->base.pMethods = nullptr;
  vfsFile->state = nullptr;
  EnvVfsScope* scope = EnvVfsScope::Current();
  std::u16string path;
  constexpr int kChanges = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_DELETEONCLOSE;
  if (!scope || !name || (flags & kChanges) || !scope->PathOf(name, &path)) return SQLITE_CANTOPEN;

  auto open = std::make_unique<OpenState>();
  open->scope = scope;
  open->mainDatabase = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  // Shared as the launch shares the cache: the viewer may write it meanwhile.
  Status status = scope->env().OpenFile(path, kAccessRead, FileCreation::kOpenExisting,
                                        kShareRead | kShareWrite | kShareDelete, &open->file);
  if (status.ok() && open->mainDatabase) status = OpenLockHandle(vfs, path, *open);
  if (!status.ok()) {
    scope->Remember(status);
    return SQLITE_CANTOPEN;
  }
  vfsFile->state = open.release();
  vfsFile->base.pMethods = &kIoMethods;
  if (outFlags) *outFlags = flags;
  return SQLITE_OK;
}

// Nothing beside the user's cache is ever removed.
int RefuseDelete(sqlite3_vfs*, const char*, int) { return SQLITE_IOERR_DELETE; }

int Access(sqlite3_vfs*, const char* name, int flags, int* result) {
  *result = 0;
  EnvVfsScope* scope = EnvVfsScope::Current();
  std::u16string path;
  if (flags == SQLITE_ACCESS_READWRITE || !scope || !scope->PathOf(name, &path)) return SQLITE_OK;
  // As the system's file system answers: a file without bytes counts as
  // none (a journal that its writer emptied at the end of a transaction).
  int64_t size = scope->env().FileSize(path);
  *result = size > 0 || size == -2;
  return SQLITE_OK;
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  size_t length = std::strlen(name);
  if (length + 1 > static_cast<size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, name, length + 1);
  return SQLITE_OK;
}

void* NoLibrary(sqlite3_vfs*, const char*) { return nullptr; }
void NoLibraryError(sqlite3_vfs*, int size, char* out) {
  sqlite3_snprintf(size, out, "no extensions are loaded");
}
void (*NoSymbol(sqlite3_vfs*, void*, const char*))(void) { return nullptr; }
void NoLibraryClose(sqlite3_vfs*, void*) {}

int Randomness(sqlite3_vfs* vfs, int size, char* out) {
  return SystemVfs(vfs)->xRandomness(SystemVfs(vfs), size, out);
}

// On the Env's clock, so that a simulation's time passes instead of the
// machine's.
int Sleep(sqlite3_vfs* vfs, int microseconds) {
  EnvVfsScope* scope = EnvVfsScope::Current();
  if (!scope) return SystemVfs(vfs)->xSleep(SystemVfs(vfs), microseconds);
  scope->env().SleepMs((microseconds + 999) / 1000);
  return microseconds;
}

int CurrentTime(sqlite3_vfs* vfs, double* now) {
  return SystemVfs(vfs)->xCurrentTime(SystemVfs(vfs), now);
}

int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* now) {
  return SystemVfs(vfs)->xCurrentTimeInt64(SystemVfs(vfs), now);
}

// SQLite's sqlite3_system_errno: the system's code of the latest failure.
int LastError(sqlite3_vfs*, int, char*) {
  EnvVfsScope* scope = EnvVfsScope::Current();
  return scope ? static_cast<int>(scope->LastFailure().code()) : 0;
}

}  // namespace

void RegisterEnvVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
    if (!system) return;  // then an open by the name fails and says so
    static sqlite3_vfs vfs{};
    vfs.iVersion = 2;
    vfs.szOsFile = sizeof(VfsFile);
    vfs.mxPathname = kMaxName;
    vfs.zName = kEnvVfsName;
    vfs.pAppData = system;
    vfs.xOpen = OpenFile;
    vfs.xDelete = RefuseDelete;
    vfs.xAccess = Access;
    vfs.xFullPathname = FullPathname;
    vfs.xDlOpen = NoLibrary;
    vfs.xDlError = NoLibraryError;
    vfs.xDlSym = NoSymbol;
    vfs.xDlClose = NoLibraryClose;
    vfs.xRandomness = Randomness;
    vfs.xSleep = Sleep;
    vfs.xCurrentTime = CurrentTime;
    vfs.xGetLastError = LastError;
    vfs.xCurrentTimeInt64 = CurrentTimeInt64;
    (void)sqlite3_vfs_register(&vfs, 0);
  });
}

EnvVfsScope::EnvVfsScope(Env& env, std::u16string path)
    : env_(env), path_(std::move(path)), name_(Utf16ToUtf8(path_)), previous_(currentScope) {
  currentScope = this;
}

EnvVfsScope::~EnvVfsScope() { currentScope = previous_; }

EnvVfsScope* EnvVfsScope::Current() { return currentScope; }

bool EnvVfsScope::PathOf(const char* sqliteName, std::u16string* path) const {
  std::string_view given(sqliteName);
  if (given.substr(0, name_.size()) != name_) return false;
  std::string_view suffix = given.substr(name_.size());
  if (!suffix.empty() && suffix != "-journal" && suffix != "-wal") return false;
  *path = path_ + Utf8ToUtf16(std::string(suffix));
  return true;
}

}  // namespace tcv
