// The desktop's message boxes, beep and save dialog, through Qt.
#pragma once

#include <QMessageBox>

#include "platform/platform_services.h"

namespace quillon {

// A message box that shows exactly the lines of its text (a "\r" breaks a line) and never wraps
// one of them.
class PlainMessageBox : public QMessageBox {
 public:
  PlainMessageBox(Icon icon, const QString& title, const std::string& text, StandardButtons buttons);

 protected:
  void showEvent(QShowEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void FitUnwrapped();
};

class QtPlatformServices : public PlatformServices {
 public:
  void Beep() override;
  void ShowWarning(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  void ShowError(const std::string& text) override;
  std::optional<std::string> AskSaveFileName(const std::string& proposal,
                                             const std::string& filter) override;
};

}  // namespace quillon
