// The operating-system seam beside the file system of Env.h: the running
// executable, its arguments, message boxes, text conversion and digests.
// The rest of the program never includes a system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Env.h"

namespace tcv {

// Readies the process before anything else runs: on Windows, libraries
// are loaded from the system's own folder only, never from the program's
// folder or the current one, where another account may have put one.
// Nothing to do on Linux.
void PrepareProcess();

// The running executable's full path.
std::u16string ExecutablePath();

// The name of the program's own folder inside the user's data folder.
inline constexpr char16_t kUserDataFolderName[] = u"TessraCacheView";

// The user's own folder for the program's data, ending in a separator
// (Windows: the local application data known folder; Linux:
// $XDG_DATA_HOME, by default ~/.local/share), followed by
// kUserDataFolderName. Empty when the system cannot tell.
std::u16string UserDataFolder();

// The process's current folder, without a final separator.
std::u16string CurrentFolder();

// The arguments after the program name, split as the platform splits a
// command line (on Windows from the process's own command line, double
// quotes grouping and removed; on Linux from argv).
std::vector<std::u16string> CommandLineArguments(int argc, char** argv);


// The path in the form libraries with narrow-string file APIs (SQLite,
// libarchive) expect: UTF-8, with "/" for "\" on Linux.
std::string NativePathUtf8(const std::u16string& path);

// UTF-8 and UTF-16 conversions; ill-formed input becomes U+FFFD, one for
// each maximal subpart of an ill-formed UTF-8 sequence and one for each lone
// surrogate (Linux: platform/utf.h; Windows: the system's conversion).
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);

// The MD5 digest (RFC 1321) of a memory block as 32 lowercase hex digits
// into *hex. Fails, with *hex empty, when the system's hashing service
// fails (Windows; Linux hashes by itself).
Status Md5Hex(const void* data, size_t size, std::string* hex);

}  // namespace tcv
