// The effects of a cache view run on a real desktop: message boxes and the
// viewer's start through the operating system.
#pragma once

#include "platform/Env.h"
#include "viewing/ViewEffects.h"

namespace tcv {

class SystemEffects final : public ViewEffects {
 public:
  explicit SystemEffects(Env& env) : env_(env) {}
  void ShowMessage(const std::u16string& title, const std::u16string& text,
                   bool information) override;
  Status StartViewer(const std::u16string& path, const std::u16string& folder,
                     std::unique_ptr<StartedProgram>* program) override;

 private:
  Env& env_;
};

}  // namespace tcv
