// How a program is run on this system: by the system itself, or, on Linux,
// a Windows program through Wine. The runner also knows how such a program
// sees paths and whether it works in a folder. Env::RunnerFor hands out the
// runner a program needs, so that an environment a test puts around the real
// one can hand out its own (a simulated Wine) or make starts fail.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Env.h"

namespace tcv {

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;

  // True for a Windows program that runs through Wine.
  virtual bool ThroughWine() const = 0;

  // Starts the program at path without waiting for it, with folder as its
  // working folder, as Env::StartProgram does; through Wine, the started
  // process is the wine process. *program, when given, can tell when the
  // program has ended.
  virtual Status Start(const std::u16string& path, const std::u16string& folder,
                       std::unique_ptr<StartedProgram>* program) = 0;

  // The full path as the program sees it: for Wine what `winepath -w`
  // prints for it (the Linux name's own bytes go in, so a name that is not
  // UTF-8 reaches Wine unchanged); otherwise path itself. Fails when Wine
  // gives no name for it.
  virtual Status PathSeenBy(const std::u16string& path, std::u16string* seen) = 0;

  // The other way: this system's path that the program names as seen
  // (`winepath -u` for Wine); seen itself otherwise.
  virtual Status PathFromSeenBy(const std::u16string& seen, std::u16string* path) = 0;

  // True when a program of this runner works in folder (its working folder
  // is there or below) although its holds on files cannot be seen: Wine
  // keeps the sharing modes of the programs it runs among themselves. False
  // for programs that run by themselves, whose holds Env::OpenFile shows.
  virtual bool FolderInUse(const std::u16string& folder) = 0;
};

// The machine type of a Windows program's head ("MZ", the PE header's
// offset at 0x3C, "PE\0\0", then the machine); 0 when the head is too short
// or not of that form.
uint16_t PeMachine(const std::string& head);
inline constexpr uint16_t kMachineI386 = 0x14c;
inline constexpr uint16_t kMachineAmd64 = 0x8664;

// The runner of a program that the system starts by itself: Start is
// env.StartProgram, paths are seen as they are, no folder is in use.
std::unique_ptr<ProgramRunner> NativeRunner(Env& env);

}  // namespace tcv
