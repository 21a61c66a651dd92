/*
 * Hands messages and viewer starts straight to the platform's functions, through one shared object
 * without state.
 */
#include "viewing/ViewEffects.h"

#include "platform/desktop.h"
#include "platform/platform.h"

namespace tcv {
namespace {

class SystemViewEffects final : public ViewEffects {
 public:
  void ShowMessage(const std::u16string& title, const std::u16string& text,
                   bool information) override {
    ShowMessageBox(title, text, information);
  }
  void StartViewer(const std::u16string& path, const std::u16string& folder) override {
    StartProgram(path, folder);
  }
};

}  // namespace

ViewEffects& SystemEffects() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static SystemViewEffects effects;
  return effects;
}

}  // namespace tcv
