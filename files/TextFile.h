// Whole-file UTF-8 text. A byte-order mark and line ends pass through
// unchanged: the mark is read as a leading U+FEFF and written back as it is.
#pragma once

#include <string>

#include "platform/Env.h"

namespace tcv {

// The bytes of a text file decoded as UTF-8, up to a zero byte, as the
// viewer's files have always been read.
std::u16string DecodeText(const std::string& bytes);

// The whole file decoded. Fails (and *text is empty) when the file cannot be
// opened (missing, no access, held for writing by another open, not a
// regular file) or a read fails. Reading shares the file for reading only.
Status ReadTextFile(Env& env, const std::u16string& path, std::u16string* text);

// Writes text as UTF-8. The new content goes whole into a temporary file in
// the same folder, which then replaces the old file in one step; when the
// replacement cannot happen the old file stays exactly as it was and the
// temporary file is removed.
Status WriteTextFile(Env& env, const std::u16string& text, const std::u16string& path);

}  // namespace tcv
