// Key = value settings files.
//
// Opening reads the whole file (mapped where the system can) and holds it,
// so that other processes may read but not write it meanwhile; the
// operations work on what was read; closing writes the file, only when
// something changed.
// Written form: UTF-8 byte-order mark, CR LF, then every item followed by
// CR LF ("; comment", "[section]", "key = value"). A file read without the
// mark is taken as ISO 8859-1.
//
// Lookups see only the entries before the first section header, and compare
// keys as UTF-8 bytes with only A-Z and a-z folded together.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/SettingsEdits.h"
#include "platform/Env.h"

namespace tcv {

struct SettingsItem;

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
  std::u16string ReadString(const std::u16string& key, const std::u16string& fallback) const;

  // Keys the session is going to read or write: in a file in the written
  // form the first look-up finds them all in its one pass over the file.
  void ExpectKeys(const std::vector<std::u16string>& keys);

  // Writes the file when it changed, then forgets it. Entries that only
  // follow the last line of a file in the written form are added to it in
  // place; any other change replaces the old file with the new content in
  // one step. When that cannot be done whole, or the file could only be
  // read, it stays exactly as it was and the failure is returned.
  Status Close();

  // The items of bytes as Open reads them, written back in the file's form;
  // the parsing and formatting without a file, for fuzzing.
  static std::string Normalise(const std::string& bytes);


 private:
  void InsertItem(size_t at, SettingsItem item);
  void WriteParsed(std::string key, std::string value);
  // The items are made from the content, and take the writes so far, only
  // when something needs them: for the usual few writes into a file in its
  // written form, Close edits the content instead.
  void ParseOnce();
  Status ReadContent();
  Status ReleaseContent();
  void ForgetContent();
  bool InWrittenForm(std::string_view firstKey) const;
  WrittenEntry WrittenEntryOf(std::string_view key) const;
  // Keeps a text for as long as the items may view it.
  std::string_view Keep(std::string text);

  Env& env_;
  std::u16string path_;
  bool current_ = false;
  // Held only so that other processes cannot write the file meanwhile.
  std::unique_ptr<File> open_;
  std::unique_ptr<FileMapping> mapping_;  // the file as read, when mapped
  std::string content_;            // the file as read, when not mapped or converted
  std::string_view text_;          // the content after the mark, which the items view
  // Whether text_ is in the written form (see SettingsEdits.h), which only
  // a file with the mark can be; then where its first section starts, and
  // the entries looked up so far.
  enum class Form { kUnknown, kWritten, kOther };
  mutable Form form_ = Form::kOther;
  mutable size_t sectionStart_ = 0;
  mutable std::vector<std::pair<std::string, WrittenEntry>> entries_;
  std::vector<std::string> expected_;
  std::deque<std::string> owned_;  // texts written since; a deque keeps them in place
  std::vector<SettingsItem> items_;
  bool parsed_ = true;             // items_ holds the content's items
  std::vector<SettingsWrite> pending_;  // writes not yet in items_
  bool changed_ = false;
  bool discardChanges_ = false;
  std::optional<size_t> insertionPoint_;
};

}  // namespace tcv
