// The desktop module's message box: a modal GTK dialog with an OK button.
#pragma once

// Texts in UTF-8; information picks the information icon. Returns 1 once the
// dialog has been shown and closed, 0 when GTK cannot start.
extern "C" int tessra_show_message_box(const char* title, const char* text,
                                       int information);
