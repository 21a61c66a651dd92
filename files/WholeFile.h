// Whole-file reading and replacing, the one way every room reads a file at
// once and puts new content in place.
#pragma once

#include <functional>
#include <string>

#include "platform/Env.h"

namespace tcv {

// Reads the rest of an open file into *bytes. A read that fails part-way
// fails the whole; *bytes is then empty.
Status ReadAll(File& file, std::string* bytes);

// Opens the file at path for reading, sharing it for reading only, and
// reads it whole. A passing hold by another program is waited out.
Status ReadWholeFile(Env& env, const std::u16string& path, std::string* bytes);

// Writes bytes whole into a temporary file in the same folder, forces them
// to the disk, and replaces the file at path with it in one step. When any
// of that fails, the file at path stays exactly as it was and the temporary
// file is removed. A passing hold on the file at path is waited out. A
// visible-only replacement skips the forcing: for files that mean nothing
// after a power loss anyway.
Status ReplaceFileContent(Env& env, const std::u16string& path, const std::string& bytes,
                          Durability durability = Durability::kDurable);

// The same, with the content written by write into the temporary file in
// as many pieces as it likes: a large content need not be held whole.
Status ReplaceFileContent(Env& env, const std::u16string& path,
                          const std::function<Status(File&)>& write,
                          Durability durability = Durability::kDurable);

}  // namespace tcv
