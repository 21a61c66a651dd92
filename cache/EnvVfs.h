// SQLite's file system for reading a tile cache through Env, so that what
// wraps the Env (a test's faults, the launch simulation, its clock) reaches
// the probe too. It only reads: it never writes, creates or deletes a file,
// so nothing appears beside the user's cache.
#pragma once

#include <string>

#include "platform/Env.h"

namespace tcv {

// The name SQLite knows the file system by, for sqlite3_open_v2.
inline constexpr char kEnvVfsName[] = "tessra-env";

// Registers the file system with SQLite once per process, beside the
// system's own, which stays the default. SQLite is initialized by this, so
// whatever configures it must come first.
void RegisterEnvVfs();

// While it lives, this thread's opens through the file system read the file
// at path (and the files SQLite names after it) through env: SQLite's calls
// carry no context of the caller's, and a probe runs on one thread from its
// open to its close. The connection must be closed before the scope ends.
class EnvVfsScope final {
 public:
  EnvVfsScope(Env& env, std::u16string path);
  ~EnvVfsScope();
  EnvVfsScope(const EnvVfsScope&) = delete;
  EnvVfsScope& operator=(const EnvVfsScope&) = delete;

  // The name to open with SQLite.
  const std::string& Name() const { return name_; }
  const std::u16string& Path() const { return path_; }
  Env& env() const { return env_; }

  // The latest failure of an Env operation made for SQLite, in the
  // system's words; ok when there was none.
  const Status& LastFailure() const { return lastFailure_; }
  void Remember(const Status& failure) { lastFailure_ = failure; }

  // Whether the database's header asks for a write-ahead log, which a
  // reader that writes nothing beside the file cannot open.
  bool WantsWriteAheadLog() const { return wantsWriteAheadLog_; }
  void NoteWriteAheadLog() { wantsWriteAheadLog_ = true; }

  // The Env path that SQLite's name stands for: the file itself or a file
  // beside it ("-journal", "-wal"). False for any other name.
  bool PathOf(const char* sqliteName, std::u16string* path) const;

  // This thread's scope, or null.
  static EnvVfsScope* Current();

 private:
  Env& env_;
  std::u16string path_;
  std::string name_;
  Status lastFailure_;
  bool wantsWriteAheadLog_ = false;
  EnvVfsScope* previous_;
};

}  // namespace tcv
