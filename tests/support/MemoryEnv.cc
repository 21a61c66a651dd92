/*
 * Keeps a file system in one map, from a normalized, case-folded path to a node with the path as
 * spelled, a folder flag, an executable flag and shared bytes. Operations build the key with
 * Normal and then Key, look it up, and report what goes wrong through Fail. Drives have no node:
 * IsFolder takes any letter with a colon as an existing folder, so an empty map already accepts
 * files at a drive's root. Other folders must be created before anything goes into them. Open
 * files share their bytes with the node, so a write through one is seen at once by the others and
 * by Contents.
 */
#include "tests/support/MemoryEnv.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/ascii.h"

namespace tcv::test {
namespace {

constexpr auto npos = std::u16string::npos;

bool IsDrive(const std::u16string& level) {
  // Setting bit 0x20 turns "C" (0x43) into "c" (0x63), and only ASCII letters land between a and z
  // this way.
  char16_t letter = static_cast<char16_t>(level.empty() ? 0 : level[0] | 0x20);
  return level.size() == 2 && letter >= u'a' && letter <= u'z' && level[1] == u':';
}

// The path as Windows takes it, levels joined by "\"; empty when it does
// not begin with a drive. A level's trailing dots and blanks go, so one made
// of them alone is "." (nothing) or, with two dots or more, ".." (up one
// level, never above the first).
std::u16string Normal(const std::u16string& path) {
  // For example, `C:\a\.\b. \..\c.` grows to `C:\a`, skips ".", adds "b", drops it again at ".."
  // and ends as `C:\a\c`.
  std::u16string normal;
  normal.reserve(path.size());
  for (size_t start = 0; start <= path.size();) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    size_t last = end;
    while (last > start && (path[last - 1] == u'.' || path[last - 1] == u' ')) --last;
    if (last > start) {
      if (!normal.empty()) normal += u'\\';
      // An empty level, from a doubled or trailing separator, also comes here; it has no dots and
      // adds nothing.
      normal.append(path, start, last - start);
    } else if (std::count(path.begin() + start, path.begin() + end, u'.') >= 2) {
      // With only the drive left there is no separator to find, so `C:\..\x` is `C:\x`.
      size_t up = normal.rfind(u'\\');
      if (up != npos) normal.resize(up);
    }
    start = end + 1;
  }
  // A path without a drive becomes empty, and no node is ever stored under an empty key, so
  // lookups for it find nothing.
  return IsDrive(normal.substr(0, normal.find(u'\\'))) ? normal : u"";
}

// Names compare as Windows compares them, without regard to ASCII case.
std::u16string Key(std::u16string normal) {
  // Only the key is folded; the node keeps the spelling for Paths and ListFolder.
  for (char16_t& c : normal) c = FoldAsciiCase(c);
  return normal;
}

// The key `c:\a\b` gives `c:\a`; a drive has no parent and gives an empty key, which IsFolder
// refuses.
std::u16string ParentKey(const std::u16string& key) {
  size_t last = key.rfind(u'\\');
  return last == npos ? u"" : key.substr(0, last);
}

Status Fail(ErrorKind kind, const std::string& what, const std::u16string& path,
            const char* text) {
  return Status::Error(kind, what, path, 0, text);
}

// Holds the bytes, not the node, so it stays usable after its file is removed, replaced or
// renamed. Its path serves only for error messages and keeps the spelling given at opening.
class MemoryFile final : public File {
 public:
  MemoryFile(std::u16string path, std::shared_ptr<std::string> data, unsigned access)
      : path_(std::move(path)), data_(std::move(data)), access_(access) {}

  Status Read(void* buffer, size_t count, size_t* got) override {
    *got = 0;
    if (!(access_ & kAccessRead))
      return Fail(ErrorKind::kAccessDenied, "read", path_, "not open for reading");
    // At or beyond the end a read succeeds with 0 bytes. This also keeps the unsigned subtraction
    // below from wrapping; at position 8 of 10 bytes, a request for 5 gets 2.
    if (position_ >= data_->size()) return Status::Ok();
    *got = std::min(count, data_->size() - position_);
    std::memcpy(buffer, data_->data() + position_, *got);
    position_ += *got;
    return Status::Ok();
  }

  // A write beyond the end fills the gap with zero bytes.
  Status Write(const void* data, size_t count) override {
    if (!(access_ & kAccessWrite))
      return Fail(ErrorKind::kAccessDenied, "write", path_, "not open for writing");
    // Without this, an empty write beyond the end would still lengthen the file.
    if (count == 0) return Status::Ok();
    // The string's replace throws when it starts beyond the end, so the gap is filled first. It
    // overwrites what is there and extends the rest: "XYZ" at position 2 of "abcd" gives "abXYZ".
    if (position_ > data_->size()) data_->resize(position_);
    data_->replace(position_, count, static_cast<const char*>(data), count);
    position_ += count;
    return Status::Ok();
  }

  Status WriteProgramData(const void* data, size_t count) override { return Write(data, count); }

  // A position beyond the end is allowed and changes no bytes until a write or Truncate.
  Status Seek(int64_t offset) override {
    if (offset < 0) return Fail(ErrorKind::kOther, "seek", path_, "a negative offset");
    position_ = static_cast<size_t>(offset);
    return Status::Ok();
  }

  Status Truncate() override {
    if (!(access_ & kAccessWrite))
      return Fail(ErrorKind::kAccessDenied, "truncate", path_, "not open for writing");
    // The current position becomes the size, so a position beyond the end lengthens the file with
    // zero bytes.
    data_->resize(position_);
    return Status::Ok();
  }

  Status Size(int64_t* size) override {
    *size = static_cast<int64_t>(data_->size());
    return Status::Ok();
  }

  // Writes go straight into the shared bytes, so nothing is left to flush.
  Status Flush() override { return Status::Ok(); }
  Status FlushWithFileSystem() override { return Status::Ok(); }

 private:
  std::u16string path_;
  std::shared_ptr<std::string> data_;
  unsigned access_;
  size_t position_ = 0;
};

bool Creates(FileCreation creation) {
  return creation == FileCreation::kOpenAlways || creation == FileCreation::kCreateAlways ||
         creation == FileCreation::kCreateNew;
}

}  // namespace

std::vector<std::u16string> MemoryEnv::Paths() const {
  std::vector<std::u16string> paths;
  paths.reserve(nodes_.size());
  for (const auto& [key, node] : nodes_) paths.push_back(node.path);
  return paths;
}

// The folder must exist already. An existing file is emptied in place, so it keeps its spelling
// and its executable mark.
Status MemoryEnv::PutFile(const std::u16string& path, const std::string& bytes) {
  std::unique_ptr<File> file;
  Status status = OpenFile(path, kAccessWrite, FileCreation::kCreateAlways, kShareNone, &file);
  if (status.ok()) status = file->Write(bytes.data(), bytes.size());
  return status;
}

std::string MemoryEnv::Contents(const std::u16string& path) const {
  const Node* node = Find(Key(Normal(path)));
  // A folder's data is null, so the folder flag is tested before the bytes are touched. A missing
  // file and an empty one both give an empty string.
  return node && !node->folder ? *node->data : std::string();
}

bool MemoryEnv::IsExecutable(const std::u16string& path) const {
  const Node* node = Find(Key(Normal(path)));
  return node && node->executable;
}

MemoryEnv::Node* MemoryEnv::Find(const std::u16string& key) {
  // A drive gives nullptr too, having no node; callers that accept drives ask IsFolder.
  auto found = nodes_.find(key);
  return found == nodes_.end() ? nullptr : &found->second;
}

const MemoryEnv::Node* MemoryEnv::Find(const std::u16string& key) const {
  auto found = nodes_.find(key);
  return found == nodes_.end() ? nullptr : &found->second;
}

bool MemoryEnv::IsFolder(const std::u16string& key) const {
  if (IsDrive(key)) return true;
  const Node* node = Find(key);
  return node && node->folder;
}

Status MemoryEnv::FileAt(const std::u16string& path, const std::string& what, Node** node) {
  std::u16string key = Key(Normal(path));
  // Folders are told apart first, so kNotFound means that no node has this name, which OpenFile
  // relies on when it decides to create. The caller's pointer is left alone for a folder.
  if (IsFolder(key)) return Fail(ErrorKind::kNotRegularFile, what, path, "a folder");
  *node = key.empty() ? nullptr : Find(key);
  if (!*node) return Fail(ErrorKind::kNotFound, what, path, "no such file");
  return Status::Ok();
}

Status MemoryEnv::CanCreate(const std::u16string& path, const std::string& what) const {
  std::u16string key = Key(Normal(path));
  if (key.empty()) return Fail(ErrorKind::kNotFound, what, path, "no drive in the path");
  // The drive is tested before the parent: its parent key is empty, so it would otherwise be
  // reported as a missing folder.
  if (IsDrive(key) || Find(key)) return Fail(ErrorKind::kExists, what, path, "the name is taken");
  if (!IsFolder(ParentKey(key)))
    return Fail(ErrorKind::kNotFound, what, path, "the folder is missing");
  return Status::Ok();
}

// Call only after CanCreate has succeeded, since the assignment would overwrite a node already at
// this key.
MemoryEnv::Node& MemoryEnv::NewFile(const std::u16string& path) {
  std::u16string normal = Normal(path);
  return nodes_[Key(normal)] = Node{normal, false, false, std::make_shared<std::string>()};
}

// Gives -2 for a folder and -1 for nothing there, so 0 or more means a file, even an empty one.
int64_t MemoryEnv::FileSize(const std::u16string& path) {
  std::u16string key = Key(Normal(path));
  if (key.empty()) return -1;
  if (IsFolder(key)) return -2;
  const Node* node = Find(key);
  return node ? static_cast<int64_t>(node->data->size()) : -1;
}

Status MemoryEnv::OpenFile(const std::u16string& path, unsigned access, FileCreation creation,
                           unsigned /*share*/, std::unique_ptr<File>* file) {
  file->reset();
  Node* node = nullptr;
  Status status = FileAt(path, "open", &node);
  // FileAt also reports kNotFound for a missing folder or drive, so CanCreate decides whether the
  // file can really be made.
  if (status.kind() == ErrorKind::kNotFound && Creates(creation)) {
    status = CanCreate(path, "open");
    if (!status.ok()) return status;
    node = &NewFile(path);
  } else if (!status.ok()) {
    return status;
  } else if (creation == FileCreation::kCreateNew) {
    return Fail(ErrorKind::kExists, "open", path, "the file exists");
  } else if (creation == FileCreation::kCreateAlways ||
             creation == FileCreation::kTruncateExisting) {
    // The shared bytes are emptied, so files already open on this node see it too. With
    // kOpenAlways an existing file passes all these branches and keeps its contents.
    node->data->clear();
  }
  *file = std::make_unique<MemoryFile>(path, node->data, access);
  return Status::Ok();
}

Status MemoryEnv::CreatePrivateFile(const std::u16string& path, std::unique_ptr<File>* file) {
  // The old node is removed rather than emptied: files still open keep the old bytes, and the
  // executable mark is gone. A folder gives -2, skips this and fails in OpenFile.
  if (FileSize(path) >= 0) {
    Status removed = RemoveFile(path);
    if (!removed.ok()) return removed;
  }
  return OpenFile(path, kAccessWrite, FileCreation::kCreateNew, kShareNone, file);
}

Status MemoryEnv::RemoveFile(const std::u16string& path) {
  Node* node = nullptr;
  Status status = FileAt(path, "delete", &node);
  if (status.ok()) nodes_.erase(Key(node->path));
  return status;
}

Status MemoryEnv::RemoveEmptyFolder(const std::u16string& path) {
  std::u16string key = Key(Normal(path));
  // A drive has no node, so it cannot be removed and is reported as not found.
  Node* node = Find(key);
  if (!node || !node->folder) return Fail(ErrorKind::kNotFound, "remove folder", path, "no such folder");
  // Looking at direct children is enough, because every stored path has its parent folder stored
  // or is directly on a drive.
  for (const auto& held : nodes_)
    if (ParentKey(held.first) == key)
      return Fail(ErrorKind::kExists, "remove folder", path, "the folder is not empty");
  nodes_.erase(key);
  return Status::Ok();
}

Status MemoryEnv::ListFolder(const std::u16string& folder, std::vector<std::u16string>* names) {
  names->clear();
  std::u16string key = Key(Normal(folder));
  if (!IsFolder(key)) return Fail(ErrorKind::kNotFound, "list folder", folder, "no such folder");
  // Files and folders directly inside are listed by their last level as spelled: `C:\Data\Log.txt`
  // gives `Log.txt`.
  for (const auto& held : nodes_)
    if (ParentKey(held.first) == key) names->push_back(held.second.path.substr(held.second.path.rfind(u'\\') + 1));
  return Status::Ok();
}

// Folds the case of a single name and nothing more; trailing dots and blanks stay, unlike in a
// path's key.
std::u16string MemoryEnv::FileNameKey(const std::u16string& name) { return Key(name); }

Status MemoryEnv::CreateOneFolder(const std::u16string& path) {
  Status status = CanCreate(path, "create folder");
  if (!status.ok()) return status;
  std::u16string normal = Normal(path);
  nodes_[Key(normal)] = Node{normal, true, false, nullptr};
  return Status::Ok();
}

// Everything in memory is this user's: no other account and no links.
Status MemoryEnv::CreatePrivateFolder(const std::u16string& path) {
  return CreateOneFolder(path);
}

Status MemoryEnv::ReadFolderSecurity(const std::u16string& path, FolderSecurity* security) {
  *security = FolderSecurity();
  // One call tells all three cases apart: nothing, a folder (-2) or a file.
  int64_t size = FileSize(path);
  if (size == -1) return Fail(ErrorKind::kNotFound, "read folder owner", path, "nothing there");
  security->IsFolder = size == -2;
  security->Owner = FolderOwner::kThisUser;
  security->OthersMayChange = false;
  return Status::Ok();
}

bool MemoryEnv::IsLink(const std::u16string&) { return false; }

Status MemoryEnv::TestCanCreateIn(const std::u16string& folder) {
  if (!IsFolder(Key(Normal(folder))))
    return Fail(ErrorKind::kNotFound, "test folder", folder, "no such folder");
  return Status::Ok();
}

Status MemoryEnv::ReplaceFileWith(const std::u16string& from, const std::u16string& to,
                                  Durability /*durability*/) {
  Node* node = nullptr;
  Status status = FileAt(from, "replace", &node);
  if (!status.ok()) return status;
  std::u16string key = Key(Normal(to));
  if (IsFolder(key)) return Fail(ErrorKind::kAccessDenied, "replace", to, "a folder");
  if (key.empty() || !IsFolder(ParentKey(key)))
    return Fail(ErrorKind::kNotFound, "replace", to, "the folder is missing");
  // The node is moved out before its entry is erased, and the erase comes before the insert. When
  // both names have the same key, as with `C:\a.txt` and `C:\A.txt`, erasing last would delete the
  // result. Bytes and executable mark travel along, and files open on a replaced target keep its
  // old bytes.
  Node moved = std::move(*node);
  nodes_.erase(Key(moved.path));
  moved.path = Normal(to);
  nodes_[key] = std::move(moved);
  return Status::Ok();
}

Status MemoryEnv::RenameFile(const std::u16string& from, const std::u16string& to) {
  Node* node = nullptr;
  Status status = FileAt(from, "rename", &node);
  if (!status.ok()) return status;
  // A new spelling of the same name is no other file.
  if (Key(Normal(to)) != Key(node->path)) status = CanCreate(to, "rename");
  // Unlike ReplaceFileWith, a rename onto another existing file stops here with kExists. When only
  // the case changes, CanCreate is skipped, since it would find the file itself and call the name
  // taken.
  if (!status.ok()) return status;
  return ReplaceFileWith(from, to);
}

Status MemoryEnv::FlushFileSystem(const std::u16string& folder) {
  if (!IsFolder(Key(Normal(folder))))
    return Fail(ErrorKind::kNotFound, "flush file system", folder, "no such folder");
  return Status::Ok();
}

Status MemoryEnv::MakeExecutable(const std::u16string& path) {
  Node* node = nullptr;
  Status status = FileAt(path, "make executable", &node);
  // The mark belongs to the node, so it survives renames and replacements.
  if (status.ok()) node->executable = true;
  return status;
}

Status MemoryEnv::StartProgram(const std::u16string& path, const std::u16string& /*folder*/,
                               std::unique_ptr<StartedProgram>* /*program*/) {
  return Fail(ErrorKind::kOther, "start program", path, "a memory file system runs nothing");
}

Status MemoryEnv::RunnerFor(const std::string& /*head*/,
                            std::unique_ptr<ProgramRunner>* /*runner*/) {
  return Fail(ErrorKind::kOther, "runner", u"", "a memory file system runs nothing");
}

// One process, this one, which always runs.
bool MemoryEnv::ProcessRuns(const ProcessIdentity& who) {
  // These values must match what CurrentProcess returns, or this process would count as ended.
  return who.Id == 1 && who.StartTime == 1;
}

ProcessIdentity MemoryEnv::CurrentProcess() { return {1, 1}; }

Status MemoryEnv::LockAcrossProcesses(const std::u16string& lockFile, int /*timeoutMs*/,
                                      std::unique_ptr<ProcessLock>* /*lock*/) {
  // Fails at once without waiting for the timeout, and leaves the caller's lock pointer as it was.
  return Fail(ErrorKind::kOther, "lock", lockFile, "a memory file system has no locks");
}

}  // namespace tcv::test
