#include "app/SystemEffects.h"

#include "platform/desktop.h"

namespace tcv {

void SystemEffects::ShowMessage(const std::u16string& title, const std::u16string& text,
                                bool information) {
  ShowMessageBox(title, text, information);
}

Status SystemEffects::StartViewer(const std::u16string& path, const std::u16string& folder,
                                  std::unique_ptr<StartedProgram>* program) {
  return env_.StartProgram(path, folder, program);
}

}  // namespace tcv
