// Key = value settings files, one current file at a time.
//
// Opening reads the whole file into memory; the operations work on that
// memory; closing writes the whole file back, only when something changed.
// Written form: UTF-8 byte-order mark, CR LF, then every item followed by
// CR LF ("; comment", "[section]", "key = value"). A file read without the
// mark is taken as ISO 8859-1.
//
// Lookups see only the entries before the first section header, and compare
// keys as UTF-8 bytes with only A-Z and a-z folded together.
//
// Nothing here reports errors beyond the results below.
#pragma once

#include <string>

namespace tcv {

// Closes the current file, then makes the file at path current and reads
// it. False when it could not be opened at all; the path is then remembered
// and whatever is written goes into a new file at CloseSettings. A file that
// can only be opened for reading is read, but changes to it are discarded.
bool OpenSettings(const std::u16string& path);

// Closes the current file, then makes the file at path current with no
// items. Its content is replaced at CloseSettings even when nothing is
// added. False (and no current file) when the file cannot be created.
bool CreateSettings(const std::u16string& path);

// Inserts a comment after the item added or written last, or at the very
// beginning when there is none.
void AddSettingsComment(const std::u16string& text);

// Sets the value of the entry with this key, taking the key's letter case,
// or adds the entry before the first section header. A key that could not
// be read back as itself (holding "=", CR or LF, beginning with ";" or "[",
// or with blanks at either end), or a value holding CR or LF, is refused and
// nothing changes.
void WriteSettingsString(const std::u16string& key, const std::u16string& value);

// The entry's value without blanks and tabs at either end, or fallback
// unchanged when there is no such entry or no current file.
std::u16string ReadSettingsString(const std::u16string& key,
                                  const std::u16string& fallback);

// Writes the current file when it changed (and may be written), then forgets
// it. The new content replaces the old file in one step; when the file
// cannot be replaced, it stays exactly as it was.
void CloseSettings();

}  // namespace tcv
