// A file system held in memory, for tests and fuzz targets that want the
// file operations of the seam without a disk: nothing is flushed, nothing
// waits, and every file and folder it holds can be listed afterwards.
//
// Paths are full Windows paths beginning with a drive ("C:\maps\x.txt");
// every drive exists and holds nothing at first. A path is taken as Windows
// takes it: "\" and "/" both separate, empty levels and "." go, ".." climbs
// one level (never above the drive), a level's trailing dots and blanks are
// dropped, and names compare without regard to ASCII case. A name may hold
// any other character, even one that Windows refuses.
//
// Limits: one thread at a time; sharing modes are ignored, so any number of
// opens succeed (the unpacking it serves has one opener per file); an open
// file keeps its data through a rename, replacement or removal of its name,
// as on Linux; folders cannot be renamed, and are removed only when empty. Programs, runners and
// cross-process locks fail with kOther. Time is the Env's own: SleepMs only
// moves NowMs on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Env.h"

namespace tcv::test {

class MemoryEnv final : public Env {
 public:
  // Every file and folder held, in the normal form of the path that made
  // it (see above), drives left out.
  std::vector<std::u16string> Paths() const;
  // Writes a whole file, as a test's fixture.
  Status PutFile(const std::u16string& path, const std::string& bytes);
  // A file's bytes; empty for a missing file or a folder.
  std::string Contents(const std::u16string& path) const;
  bool IsExecutable(const std::u16string& path) const;

  int64_t FileSize(const std::u16string& path) override;
  Status OpenFile(const std::u16string& path, unsigned access, FileCreation creation,
                  unsigned share, std::unique_ptr<File>* file) override;
  Status CreatePrivateFile(const std::u16string& path, std::unique_ptr<File>* file) override;
  Status RemoveFile(const std::u16string& path) override;
  Status TestCanCreateIn(const std::u16string& folder) override;
  Status CreatePrivateFolder(const std::u16string& path) override;
  Status ReadFolderSecurity(const std::u16string& path, FolderSecurity* security) override;
  bool IsLink(const std::u16string& path) override;

  Status RemoveEmptyFolder(const std::u16string& path) override;
  Status ListFolder(const std::u16string& folder, std::vector<std::u16string>* names) override;
  std::u16string FileNameKey(const std::u16string& name) override;
  Status CreateOneFolder(const std::u16string& path) override;
  Status ReplaceFileWith(const std::u16string& from, const std::u16string& to,
                         Durability durability = Durability::kDurable) override;
  Status RenameFile(const std::u16string& from, const std::u16string& to) override;
  Status FlushFileSystem(const std::u16string& folder) override;
  Status MakeExecutable(const std::u16string& path) override;
  Status StartProgram(const std::u16string& path, const std::u16string& folder,
                      std::unique_ptr<StartedProgram>* program = nullptr) override;
  Status RunnerFor(const std::string& head, std::unique_ptr<ProgramRunner>* runner) override;
  bool ProcessRuns(const ProcessIdentity& who) override;
  ProcessIdentity CurrentProcess() override;
  Status LockAcrossProcesses(const std::u16string& lockFile, int timeoutMs,
                             std::unique_ptr<ProcessLock>* lock) override;
  std::u16string FullPath(const std::u16string& path) override { return path; }
  int64_t NowMs() override { return nowMs_; }
  void SleepMs(int ms) override { nowMs_ += ms; }

 private:
  struct Node {
    std::u16string path;  // normal form, as first spelled
    bool folder = false;
    bool executable = false;
    std::shared_ptr<std::string> data;  // a file's; its open files share it
  };

  // The node at a path, or null; drives are no nodes.
  Node* Find(const std::u16string& key);
  const Node* Find(const std::u16string& key) const;
  // True for a drive and for a folder held.
  bool IsFolder(const std::u16string& key) const;
  // The file at path, or why there is none.
  Status FileAt(const std::u16string& path, const std::string& what, Node** node);
  // Why a new name cannot be given at path, or ok.
  Status CanCreate(const std::u16string& path, const std::string& what) const;
  Node& NewFile(const std::u16string& path);

  std::map<std::u16string, Node> nodes_;  // by the path's key
  int64_t nowMs_ = 0;
};

}  // namespace tcv::test
