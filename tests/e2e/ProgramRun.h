// Runs the real program as a user would, with one command-line argument,
// and reports the message boxes it showed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tcv::test {

struct ShownMessage {
  std::u16string Title;
  std::u16string Text;
  bool IconKnown = false;  // whether the runner can see the icon at all
  bool Information = false;
};

// Starts program with argument (passed in double quotes) in its own
// folder, closes every message box it shows with OK, and waits for its end.
// Program output goes to files in outputFolder, never to a pipe: a viewer the
// program starts inherits it and would keep a pipe open.
std::vector<ShownMessage> RunProgram(const std::u16string& program,
                                     const std::u16string& argument,
                                     const std::u16string& outputFolder);

// The same for several runs started at one moment, one per argument, as when
// a user opens several caches at once; the messages of each run in the order
// of the arguments.
std::vector<std::vector<ShownMessage>> RunProgramsAtOnce(
    const std::u16string& program, const std::vector<std::u16string>& arguments,
    const std::u16string& outputFolder);

// A path of the program's own form for std::filesystem: on Linux the seam's
// bytes, which keep what is not UTF-8; on Windows the wide name, in its long
// form when it is longer than the old limit.
std::filesystem::path FsPath(const std::u16string& path);

}  // namespace tcv::test
