// The two effects of a cache view run that a test must observe without a
// screen: the user's messages and the viewer's start.
#pragma once

#include <memory>
#include <string>

#include "platform/ProgramRunner.h"

namespace tcv {

class ViewEffects {
 public:
  virtual ~ViewEffects() = default;
  // A modal message with an OK button; returns when the user closed it.
  virtual void ShowMessage(const std::u16string& title, const std::u16string& text,
                           bool information) = 0;
  // Starts the viewer with runner without waiting for it; *program, when it
  // can be told, learns when the viewer has ended.
  virtual Status StartViewer(ProgramRunner& runner, const std::u16string& path,
                             const std::u16string& folder,
                             std::unique_ptr<StartedProgram>* program) = 0;
};

}  // namespace tcv
