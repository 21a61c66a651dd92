// Whole-file UTF-8 text. A byte-order mark and line ends pass through
// unchanged: the mark is read as a leading U+FEFF and written back as it is.
#pragma once

#include <string>

namespace tcv {

// The whole file decoded as UTF-8, up to a zero byte; the empty string when
// the file cannot be opened (missing, no access, held for writing by
// another open). Reading shares the file for reading only.
std::u16string ReadTextFile(const std::u16string& path);

// Writes text as UTF-8. The new content goes whole into a temporary file in
// the same folder, which then replaces the old file in one step; when the
// replacement cannot happen the old file stays exactly as it was and the
// temporary file is removed. False when nothing was written.
bool WriteTextFile(const std::u16string& text, const std::u16string& path);

// The same replacing write for raw bytes, shared with the settings files.
bool ReplaceFileContent(const std::u16string& path, const std::string& bytes);

}  // namespace tcv
