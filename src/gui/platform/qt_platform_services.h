// The desktop's message boxes, beep and save dialog, through Qt.
#pragma once

#include <string>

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
  // Opens in the folder of `proposal` when it has one, else in the last folder saved to, else
  // in the documents or home folder: never in a folder the user cannot write to.
  std::optional<std::string> AskSaveFileName(const std::string& proposal,
                                             const std::string& filter) override;

 private:
  std::string last_save_folder_;
};

}  // namespace quillon
