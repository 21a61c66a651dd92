// The part of the operating-system seam that needs the desktop's window
// system (GTK on Linux). It is a library of its own, so that rooms which
// never show anything do not link a toolkit; on Linux even the program loads
// GTK only when it shows something.
#pragma once

#include <string>

namespace tcv {

// A modal message box with an OK button only, owned by the front window when
// there is one; the information icon when information is true. On Linux
// without a display, the title and the text each followed by a line break go
// to standard error.
void ShowMessageBox(const std::u16string& title, const std::u16string& text,
                    bool information);

}  // namespace tcv
