// The effects of a cache view run on a real desktop: message boxes and the
// viewer's start through the operating system.
#pragma once

#include "launch/ViewEffects.h"

namespace tcv {

class SystemEffects final : public ViewEffects {
 public:
  SystemEffects() = default;
  void ShowMessage(const std::u16string& title, const std::u16string& text,
                   bool information) override;
  Status StartViewer(ProgramRunner& runner, const std::u16string& path,
                     const std::u16string& folder,
                     std::unique_ptr<StartedProgram>* program) override;
};

}  // namespace tcv
