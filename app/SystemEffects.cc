/*
 * Passes each effect straight on: messages go to the platform's message box, and the viewer's
 * start goes to the given runner, whose status is returned unchanged.
 */
#include "app/SystemEffects.h"

#include "platform/desktop.h"

namespace tcv {

void SystemEffects::ShowMessage(const std::u16string& title, const std::u16string& text,
                                bool information) {
  ShowMessageBox(title, text, information);
}

Status SystemEffects::StartViewer(ProgramRunner& runner, const std::u16string& path,
                                  const std::u16string& folder,
                                  std::unique_ptr<StartedProgram>* program) {
  return runner.Start(path, folder, program);
}

}  // namespace tcv
