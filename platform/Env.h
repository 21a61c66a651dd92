// The file system and program start of the operating system, as one
// interface: the real implementation per system (SystemEnv), and wrappers
// that tests put around it to make operations fail.
//
// Paths are Windows paths held as UTF-16 with "\" as the separator. The
// Linux implementation hands them to the system with every "\" turned into
// "/"; a Linux name's own backslash, and its bytes that are not UTF-8,
// travel as lone surrogates and come back unchanged (posix/native_path.h).
//
// Sharing modes. On Windows they are the system's own. On Linux they are
// emulated with open-file-description locks (fcntl F_OFD_SETLK) on marker
// bytes far beyond any file's data, one byte per role (reading, writing,
// denying reads, denying writes, denying deletion); check-and-claim happens
// under an exclusive flock() on the same description, because open-then-lock
// is not atomic. The emulation's limits:
//   - the locks are advisory: programs that do not use this seam ignore them;
//   - they do not stop deletion or renaming by other programs; this seam's
//     own RemoveFile and ReplaceFileWith check them as Windows would;
//   - a write-only open needs read permission on the file as well, because
//     the role locks are read locks.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/Status.h"

namespace tcv {

enum FileAccess : unsigned { kAccessRead = 1, kAccessWrite = 2 };
enum FileShare : unsigned {
  kShareNone = 0,
  kShareRead = 1,
  kShareWrite = 2,
  kShareDelete = 4,
};
// The five creation dispositions of Windows.
enum class FileCreation {
  kOpenExisting,      // fails for a missing file
  kOpenAlways,        // creates a missing file
  kCreateAlways,      // creates, or truncates an existing file to 0 bytes
  kCreateNew,         // fails for an existing file
  kTruncateExisting,  // fails for a missing file, else truncates to 0 bytes
};

// Whether a change must survive a power loss once its call returns, or need
// only be seen by every other opener at once and survive a power loss after
// the next Env::FlushFileSystem.
enum class Durability { kDurable, kVisible };

// An open file. Closing (or destroying) it releases its sharing claims.
class File {
 public:
  virtual ~File() = default;
  // Reads up to count bytes; *got is 0 only at the end of the file. A read
  // that fails is a failure, never an end.
  virtual Status Read(void* buffer, size_t count, size_t* got) = 0;
  // Writes all count bytes, or fails (a full disk is kNoSpace).
  virtual Status Write(const void* data, size_t count) = 0;
  // The same for bytes of this program's own read-only data (what it
  // carries inside): Linux copies them from the program's file in the
  // kernel instead of reading them through memory a page at a time.
  virtual Status WriteProgramData(const void* data, size_t count) = 0;
  // Moves the position to offset bytes from the start.
  virtual Status Seek(int64_t offset) = 0;
  // Cuts the file at the current position.
  virtual Status Truncate() = 0;
  // The file's size in bytes.
  virtual Status Size(int64_t* size) = 0;
  // Forces written data to the disk.
  virtual Status Flush() = 0;
  // Promises the written data to the next Env::FlushFileSystem of the
  // file's file system, so that many files cost one flush. Linux leaves the
  // data to that flush; Windows, which gives an ordinary user no flush of a
  // whole file system, flushes the file here (Flush).
  virtual Status FlushWithFileSystem() = 0;
};

// A process as the system knows it, told apart from a later process that is
// given the same id: the id and the time it started (Linux: the pid and the
// start time of /proc/<pid>/stat in clock ticks since boot; Windows: the
// process id and its creation time from GetProcessTimes). A StartTime of 0
// names no running process.
struct ProcessIdentity {
  uint64_t Id;
  uint64_t StartTime;
};

// A program started without waiting for it.
class StartedProgram {
 public:
  virtual ~StartedProgram() = default;
  // Waits at most timeoutMs for the program to end; true once it has.
  // Returns as soon as it ends, so a caller never sleeps past an exit.
  virtual bool WaitForExit(int timeoutMs) = 0;
  // Waits at most timeoutMs until a windowed program waits for input, that
  // is, has started up; returns at once for other programs and on Linux.
  virtual void WaitUntilReady(int timeoutMs) = 0;
  // The started process, as it was right after its start (under Wine on
  // Linux, the wine process).
  virtual ProcessIdentity Identity() const = 0;
  // After WaitForExit returned true: the program's exit status, 0 for
  // success. On Linux a death by a signal is 128 + the signal; -1 when the
  // system cannot tell.
  virtual int ExitCode() const = 0;
};

class ProgramRunner;  // platform/ProgramRunner.h

// The first bytes of a program's file that tell its runner: enough for the
// machine type in the header of a Windows program.
inline constexpr size_t kProgramHeadSize = 4096;

// A lock held across processes; released when the object goes, or by the
// system when the process dies.
class ProcessLock {
 public:
  virtual ~ProcessLock() = default;
};

// Who owns a folder, as far as trusting what it holds goes.
enum class FolderOwner {
  kThisUser,      // the account this process runs as
  kSystem,        // the system or its administrators (Linux: root; Windows:
                  // SYSTEM, Administrators, TrustedInstaller)
  kOtherAccount,  // anyone else
};

// What decides whether another account could change a folder: read from the
// folder itself, never from what a link leads to.
struct FolderSecurity {
  bool IsLink = false;    // a symbolic link, or on Windows any reparse point
  bool IsFolder = false;  // false for a file, a device, or a link
  FolderOwner Owner = FolderOwner::kOtherAccount;
  // An account other than this one, the system and its administrators may
  // create, rename, replace or delete entries in the folder, or change who
  // may (Linux: a group or world write bit, sticky or not; Windows: an
  // allowing entry of the folder's own access list for anyone else).
  bool OthersMayChange = true;
  // A medium that keeps no owners or rights (Windows: a volume without
  // persistent access lists, FAT32 or exFAT): all of it counts as this
  // user's. Linux shows such a medium with the owner and modes it was
  // mounted with, which the system enforces, so there it is never set.
  bool NoOwners = false;
};

class Env {
 public:
  virtual ~Env() = default;

  // The size of the file at path in bytes; -1 for a missing path, an empty
  // name or a path that cannot be examined; -2 for a folder or a drive.
  virtual int64_t FileSize(const std::u16string& path) = 0;

  // Opens the file at path into *file. Fails for a missing file with
  // kOpenExisting or kTruncateExisting (kNotFound), an existing one with
  // kCreateNew (kExists), anything but a regular file (kNotRegularFile:
  // folders, FIFOs and devices are never opened, so nothing blocks), no
  // access (kAccessDenied), or a sharing conflict with another open of the
  // same file in this process or another one (kSharingViolation). A
  // truncating creation truncates only after the sharing check has passed.
  // An open that may write or create never goes through a link or reparse
  // point at path (kUntrusted): what the program writes is what it sees. A
  // read-only open follows one, as the user's own paths (a cache) may be
  // links. A file it creates is this user's alone to read and write.
  virtual Status OpenFile(const std::u16string& path, unsigned access, FileCreation creation,
                          unsigned share, std::unique_ptr<File>* file) = 0;

  // Creates a new file for writing that no other open knows of: a
  // temporary name of this program's own. Whatever has the name already (a
  // file left by a process that died, or a link) is removed first, never
  // followed, and the file is then created exclusively (O_EXCL,
  // CREATE_NEW), readable and writable by this user alone: a link planted
  // in between makes the creation fail with kExists instead of writing
  // through it. It is not shared; on Linux the sharing emulation is left
  // out, which saves its locks on every file of a deployment.
  virtual Status CreatePrivateFile(const std::u16string& path, std::unique_ptr<File>* file) = 0;

  // Deletes a file. Fails when it is missing (kNotFound) or cannot be
  // deleted (kAccessDenied, kSharingViolation).
  virtual Status RemoveFile(const std::u16string& path) = 0;

  // Creates one folder level. Trailing separators are removed from the name
  // first; Windows itself also drops trailing blanks and dots, Linux keeps
  // them, since there they are part of the name. Fails with kExists when a
  // folder or file has the name, kNotFound when the parent is missing, and
  // for an empty name or a drive root.
  virtual Status CreateOneFolder(const std::u16string& path) = 0;

  // Creates one folder level that only this account may change or read,
  // besides the system and its administrators: Linux mode 0700; Windows a
  // protected access list (this user, SYSTEM, Administrators; nothing
  // inherited from above) that everything made inside inherits. Fails as
  // CreateOneFolder does.
  virtual Status CreatePrivateFolder(const std::u16string& path) = 0;

  // Who may change the folder at path, read from the path itself without
  // following a link or reparse point. Fails with kNotFound when nothing has
  // the name.
  virtual Status ReadFolderSecurity(const std::u16string& path, FolderSecurity* security) = 0;

  // True when path itself is a symbolic link, or on Windows any reparse
  // point (a junction too); false for anything else and for a missing path.
  virtual bool IsLink(const std::u16string& path) = 0;

  // Ok when this process may create files in the folder at path: its
  // rights and the medium allow it. Leaves nothing behind. Fails with
  // kAccessDenied (no right to write there), kReadOnly (a read-only medium),
  // kNotFound (no such folder) or another kind. Linux asks the system
  // (faccessat); Windows, whose rights and read-only media only an attempt
  // tells, creates a temporary file that is deleted when it is closed.
  virtual Status TestCanCreateIn(const std::u16string& folder) = 0;

  // Removes a folder that holds nothing. Fails when it is missing
  // (kNotFound), holds anything (kExists) or cannot be removed.
  virtual Status RemoveEmptyFolder(const std::u16string& path) = 0;

  // The names of everything in a folder, files and folders alike, as the
  // system spells them, in no particular order. Fails when the folder is
  // missing (kNotFound), is no folder, or cannot be read.
  virtual Status ListFolder(const std::u16string& folder, std::vector<std::u16string>* names) = 0;

  // The form in which this system compares file names: two names in one
  // folder name the same file exactly when their keys are equal. Windows
  // ignores case (the system's upper-case mapping); Linux compares the
  // names as they are.
  virtual std::u16string FileNameKey(const std::u16string& name) = 0;

  // Puts the file at from in the place of the file at to in one step,
  // replacing it. Durable: the new name is on the disk when the call
  // returns (Linux flushes the folder). Visible: every other opener sees it
  // at once, and it is on the disk after the next FlushFileSystem; until
  // then a power loss may leave either file under the name (Linux leaves it
  // to that flush; Windows writes every replacement through, whatever
  // durability is asked). Either way the file's data is as safe as it was
  // made before (File::Flush, FlushWithFileSystem). Fails while any
  // open holds the target (kSharingViolation, or kAccessDenied as Windows
  // reports it when the opener shares deletion: Windows refuses to rename
  // over an open file whatever its sharing) or access is denied; then
  // neither file is changed.
  virtual Status ReplaceFileWith(const std::u16string& from, const std::u16string& to,
                                 Durability durability = Durability::kDurable) = 0;

  // Gives the file at from the name to, which must not exist yet (kExists
  // when it does: nothing is ever replaced). Fails while an open that does
  // not share deletion holds from. The new name is on the disk after the
  // next FlushFileSystem (Linux leaves it to that flush; Windows writes
  // every rename through as it is made).
  virtual Status RenameFile(const std::u16string& from, const std::u16string& to) = 0;

  // Writes through to the disk, on the file system that holds folder, every
  // name that RenameFile and ReplaceFileWith gave so far and the data that
  // files promised with FlushWithFileSystem, so that they are there after a
  // power loss too. Linux: syncfs(), which writes every other change of
  // that file system as well. Windows gives an ordinary user no flush of a
  // volume, so there each of those is written when it is made (renames and
  // replacements with MOVEFILE_WRITE_THROUGH, promised data by
  // FlushFileBuffers of its file) and this does nothing; other changes of
  // names there (a created file's first name, a folder made, a removal)
  // reach the disk on the system's own schedule, so a file that must last
  // gets its name by RenameFile or ReplaceFileWith.
  virtual Status FlushFileSystem(const std::u16string& folder) = 0;

  // Lets the file at path be started as a program where the system asks for
  // that (Linux: the execute bits that match its read bits); nothing to do
  // on Windows. Fails when the file is missing or its mode cannot be changed.
  virtual Status MakeExecutable(const std::u16string& path) = 0;

  // Starts the program at path by itself, without waiting for it: an empty
  // argument text, the path in double quotes as its whole command line,
  // folder as its working folder, a normal window. *program, when given,
  // can tell when the program has ended. A program that needs a runner of
  // its own (a Windows program on Linux) is started through RunnerFor.
  virtual Status StartProgram(const std::u16string& path, const std::u16string& folder,
                              std::unique_ptr<StartedProgram>* program = nullptr) = 0;

  // The runner of a program whose file begins with head (the first
  // kProgramHeadSize bytes tell; fewer mean no Windows program). On Linux a
  // file that begins with "MZ" is a Windows program and runs through Wine;
  // everything else, and every program on Windows, runs by itself. Fails
  // with kNotFound when the runner is not installed: no wine on PATH.
  virtual Status RunnerFor(const std::string& head, std::unique_ptr<ProgramRunner>* runner) = 0;

  // True exactly while the process who names runs: a process that has
  // ended, or a later one given the same id (its start time differs), is
  // not it. A process of another user that cannot be looked at counts as
  // running when its id and start time can be told to match; on Windows a
  // process that cannot be opened for want of rights counts as running.
  virtual bool ProcessRuns(const ProcessIdentity& who) = 0;

  // This process, as ProcessRuns knows it.
  virtual ProcessIdentity CurrentProcess() = 0;

  // Takes an exclusive lock on the file lockFile, creating it when missing
  // (this user's alone), waiting for it at most timeoutMs; fails with
  // kSharingViolation when the time ran out. The lock is on the file itself,
  // so every spelling of its path takes the same lock. A lock file that is
  // another account's, or a link, fails at once with kUntrusted: a lock that
  // someone else may hold for ever is never waited on. Released when the
  // object goes, or by the system when the process dies. Linux: flock();
  // Windows: LockFileEx on a handle that shares everything.
  virtual Status LockAcrossProcesses(const std::u16string& lockFile, int timeoutMs,
                                     std::unique_ptr<ProcessLock>* lock) = 0;

  // The full form of a path that may be relative to the current folder.
  virtual std::u16string FullPath(const std::u16string& path) = 0;

  // Milliseconds on a clock that only goes forward, and a pause measured on
  // it: whatever waits or gives up after a while asks these, so that a
  // simulation can run the program in a time of its own.
  virtual int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  virtual void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// The operating system itself. It holds no state; every caller may share it.
Env& SystemEnv();

// A failure with the system's error code: errno on Linux, GetLastError() on
// Windows, mapped to its kind and text.
Status SystemError(const std::string& what, const std::u16string& path, long code);

}  // namespace tcv
