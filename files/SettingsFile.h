// Key = value settings files: one session on a file, from opening or
// creating it to closing it. The text and its changes are a SettingsText;
// this part reads the file, holds it so that other processes may read but
// not write it meanwhile, and writes it at Close, only when something
// changed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "files/SettingsText.h"
#include "platform/Env.h"

namespace tcv {

class SettingsFile {
 public:
  // A file at path that is neither opened nor created yet: reads give their
  // fallback, writes do nothing.
  SettingsFile(Env& env, std::u16string path);
  // Releases the file. Changes not written by Close are dropped.
  ~SettingsFile();
  SettingsFile(const SettingsFile&) = delete;
  SettingsFile& operator=(const SettingsFile&) = delete;

  // Opens the file and reads it. When it cannot be opened at all the failure
  // is returned and the file still takes writes, which Close puts into a new
  // file. A file that can only be opened for reading is read, but changes
  // to it are discarded.
  Status Open();

  // Makes the file current with no items; its content is replaced at Close
  // even when nothing is added. Fails (and nothing is written at Close) when
  // the file cannot be opened or created.
  Status Create();

  // Inserts a comment after the item added or written last, or at the very
  // beginning when there is none.
  void AddComment(const std::u16string& text);

  // Sets the value of the entry with this key, taking the key's letter case,
  // or adds the entry before the first section header. A key that could not
  // be read back as itself (holding "=", CR or LF, beginning with ";" or "[",
  // or with blanks at either end), or a value holding CR or LF, is refused
  // and nothing changes.
  void WriteString(const std::u16string& key, const std::u16string& value);

  // The entry's value without blanks and tabs at either end, or fallback
  // unchanged when there is no such entry or the file was neither opened nor
  // created.
  std::u16string ReadString(const std::u16string& key, const std::u16string& fallback);

  // Keys the session is going to read or write: the first look-up finds
  // them all in its one pass over the file.
  void ExpectKeys(const std::vector<std::u16string>& keys);

  // Writes the file when it changed, then forgets it. Entries that only
  // follow the last line of a file in the written form are appended to it
  // and flushed; any other change replaces the old file with the new content
  // in one step. When that cannot be done whole, or the file could only be
  // read, it stays exactly as it was and the failure is returned.
  Status Close();

 private:
  void Forget();
  Status ReadText();
  Status LoadText();

  Env& env_;
  std::u16string path_;
  std::vector<std::string> expected_;
  // The file is current while it has a text.
  std::unique_ptr<SettingsText> text_;
  // Held so that other processes cannot write the file meanwhile.
  std::unique_ptr<File> file_;
  bool created_ = false;
  Status dropChanges_;  // why changes cannot be written, when they cannot
};

}  // namespace tcv
