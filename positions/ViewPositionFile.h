// The per-cache memory of where the viewer last showed each cache, kept in
// a settings file in the program's home.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/SettingsFile.h"
#include "platform/Env.h"
#include "config/ViewPosition.h"

namespace tcv {

struct ViewPositionFile {
  std::u16string Path;            // the settings file
  // A file that may remember more, read when Path has nothing for a cache
  // and never written (one beside a program that cannot write there).
  std::u16string EarlierPath;
  std::u16string ExecutableName;  // file name with extension, for the heading
  std::u16string VersionText;     // for the heading
};

// One launch's use of the file: read at most once and written at most once,
// so that a file of many thousand caches costs one read and one write, an
// append of the new entries when the file is in the program's own form,
// else a rewrite through a temporary file.
// The file is held (others may read it) from the first use to Remember.
class PositionMemory {
 public:
  PositionMemory(Env& env, const ViewPositionFile& file);
  ~PositionMemory();
  PositionMemory(const PositionMemory&) = delete;
  PositionMemory& operator=(const PositionMemory&) = delete;

  // The paths that Recall and Remember are going to name, when known
  // before either: a file of many thousand caches is searched once for all.
  void Expect(const std::vector<std::u16string>& paths);
  // The remembered position of cachePath; all -1 when none is usable. A
  // file that exists but cannot be read leaves its cause in *failure (a
  // missing file is no failure: nothing is remembered yet).
  ViewPosition Recall(const std::u16string& cachePath, Status* failure);
  // Records oldPosition under previousPath (when previousIndex > 0, the
  // path is not empty and the position is usable), then newPosition under
  // cachePath (when usable). Creates the file with its heading when it does
  // not exist. Fails when the file could not be read or written. The memory
  // is done with afterwards.
  Status Remember(const std::u16string& previousPath, int32_t previousIndex,
                  const ViewPosition& oldPosition, const std::u16string& cachePath,
                  const ViewPosition& newPosition);

 private:
  const Status& OpenOnce();

  ViewPosition RecallEarlier(const std::u16string& cachePath);

  const ViewPositionFile& file_;
  Env& env_;
  SettingsFile settings_;
  bool opened_ = false;
  Status open_;
};

}  // namespace tcv
