// The desktop's message boxes, beep and save dialog, through Qt.
#pragma once

#include "platform/platform_services.h"

namespace quillon {

class QtPlatformServices : public PlatformServices {
 public:
  void Beep() override;
  void ShowWarning(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ShowError(const std::string& text) override;
  std::optional<std::string> AskSaveFileName(const std::string& proposal) override;
};

}  // namespace quillon
