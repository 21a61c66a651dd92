// Windows programs on Linux: recognised by their first bytes, started and
// asked about paths through the wine found on PATH.
// No win32 twin: Windows runs its own programs by itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ProgramRunner.h"

namespace tcv {

// True when head begins as every Windows executable does, with "MZ".
bool IsWindowsProgram(const std::string& head);

// The runner of the Windows program whose file begins with head: the wine
// found on PATH. Fails as NoWine when there is none, and as WineCanRun with
// kDebianWineLoaders when that Wine cannot run the program's machine type.
Status WineRunnerFor(const std::string& head, std::unique_ptr<ProgramRunner>* runner);

// Whether the Wine installed with its loaders in loaderFolder (Debian's
// layout: "wine" for 32-bit programs, "wine64" for 64-bit ones) can run a
// program of machine. Fails with kNotFound and a text that says what is
// missing ("32-bit Wine is not installed"); succeeds for an unknown machine
// or when loaderFolder holds neither loader (another layout: not told).
Status WineCanRun(uint16_t machine, const std::string& loaderFolder);
inline constexpr char kDebianWineLoaders[] = "/usr/lib/wine/";

// True when a process this user may look at has its working folder at
// nativeFolder or below it.
bool SomeProcessWorksIn(const std::string& nativeFolder);

// The first file named "wine" that may be run in the folders of PATH; empty
// when there is none.
std::string FindWine();

// The failure of a step that needs Wine when none is installed (kNotFound).
Status NoWine(const std::string& what, const std::u16string& path);

// The one line that `wine winepath.exe <option> <argument>` prints, with the
// wine FindWine finds. The argument goes in as bytes. Fails when there is no
// wine (as NoWine), it cannot be started, ends with an error, prints
// nothing, or has not ended within a few minutes (a first run may have to
// make the Wine prefix); path is the one the failure names.
Status AskWinepath(const char* option, const std::string& argument, const std::u16string& path,
                   std::string* answer);

}  // namespace tcv
