// The operating-system seam. Everything that differs between Windows and
// Linux is behind these few functions; the rest of the program never
// includes a system header.
//
// Paths are Windows paths held as UTF-16 with "\" as the separator. The
// Linux implementation hands them to the system with every "\" turned into
// "/", so a Linux file name that itself holds a backslash cannot be named.
//
// Sharing modes. On Windows they are the system's own. On Linux they are
// emulated with open-file-description locks (fcntl F_OFD_SETLK) on marker
// bytes far beyond any file's data, one byte per role (reading, writing,
// denying reads, denying writes); check-and-claim happens under an
// exclusive flock() on the same description, because open-then-lock is not
// atomic. The emulation's limits:
//   - the locks are advisory: programs that do not use this seam ignore them;
//   - they do not stop deletion or renaming by other programs; this seam's
//     own DeleteFileAt and ReplaceFileWith check them as Windows would;
//   - a write-only open needs read permission on the file as well, because
//     the role locks are read locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tcv {

// The size of the file at path in bytes; -1 for a missing path or an empty
// name; -2 for a folder or a drive.
int64_t FileSize(const std::u16string& path);

enum FileAccess : unsigned { kAccessRead = 1, kAccessWrite = 2 };
enum FileShare : unsigned {
  kShareNone = 0,
  kShareRead = 1,
  kShareWrite = 2,
  kShareDelete = 4,
};
// The five creation dispositions of Windows.
enum class FileCreation {
  kOpenExisting,      // fails for a missing file
  kOpenAlways,        // creates a missing file
  kCreateAlways,      // creates, or truncates an existing file to 0 bytes
  kCreateNew,         // fails for an existing file
  kTruncateExisting,  // fails for a missing file, else truncates to 0 bytes
};

// An open file. Closing (or destroying) it releases its sharing claims.
class File {
 public:
  virtual ~File() = default;
  // Bytes read (0 at the end of the file), or -1 on failure.
  virtual int64_t Read(void* buffer, size_t count) = 0;
  // Bytes written, or -1 on failure.
  virtual int64_t Write(const void* data, size_t count) = 0;
  // Cuts the file at the current position.
  virtual bool Truncate() = 0;
  // The file's size in bytes, or -1.
  virtual int64_t Size() = 0;
  // Forces written data to the disk.
  virtual bool Flush() = 0;
};

// Opens the file at path. Returns null when the open fails: a missing file
// with kOpenExisting or kTruncateExisting, an existing one with kCreateNew,
// a folder, no access, or a sharing conflict with another open of the same
// file (in this process or another one). A truncating creation truncates
// only after the sharing check has passed.
std::unique_ptr<File> OpenFile(const std::u16string& path, unsigned access,
                               FileCreation creation, unsigned share);

// Deletes a file; false when it is missing or cannot be deleted.
bool DeleteFileAt(const std::u16string& path);

// Creates one folder level. Trailing "\" and spaces are removed from the
// name first. False when it exists already, its parent is missing, or the
// name is empty or a drive root.
bool CreateOneFolder(const std::u16string& path);

// Puts the file at from in the place of the file at to in one step, replacing
// it, and writes the change through to the disk. False while any open holds
// the target (Windows refuses to rename over an open file whatever its
// sharing) or access is denied; then neither file is changed.
bool ReplaceFileWith(const std::u16string& from, const std::u16string& to);

// The running executable's full path.
std::u16string ExecutablePath();

// The arguments after the program name, split as the platform splits a
// command line (on Windows from the process's own command line, double
// quotes grouping and removed; on Linux from argv).
std::vector<std::u16string> CommandLineArguments(int argc, char** argv);

// Starts the program at path without waiting for it: an empty argument
// text, the path in double quotes as its whole command line, folder as its
// working folder, a normal window. False when it could not be started.
bool StartProgram(const std::u16string& path, const std::u16string& folder);

// Lets the file at path be started as a program where the system asks for
// that (Linux: the execute bits that match its read bits); nothing to do on
// Windows. False when the file is missing or its mode cannot be changed.
bool MakeExecutable(const std::u16string& path);

// A modal message box with an OK button only, owned by the front window when
// there is one; the information icon when information is true. On Linux
// without a display, the title and the text each followed by a line break go
// to standard error.
void ShowMessageBox(const std::u16string& title, const std::u16string& text,
                    bool information);

// The path in the form libraries with narrow-string file APIs (SQLite,
// libarchive) expect: UTF-8, with "/" for "\" on Linux.
std::string NativePathUtf8(const std::u16string& path);

// UTF-8 and UTF-16 conversions; ill-formed input becomes U+FFFD, one for
// each maximal subpart of an ill-formed UTF-8 sequence and one for each lone
// surrogate (Linux: platform/utf.h; Windows: the system's conversion).
std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);

// The MD5 digest (RFC 1321) of a memory block as 32 lowercase hex digits.
std::string Md5Hex(const void* data, size_t size);

}  // namespace tcv
