// The thin layer between the program and the desktop: message boxes, the beep, the save dialog,
// the standard error box and the clock. The windows use a Qt implementation; tests stand in their own.
#pragma once

#include <optional>
#include <string>

#include "sheet/case_sheet.h"

namespace quillon {

class PlatformServices {
 public:
  virtual ~PlatformServices() = default;

  virtual void Beep() = 0;
  // Modal boxes with one OK button. A "\r" in a text breaks the line.
  virtual void ShowWarning(const std::string& text) = 0;
  virtual void ShowInformation(const std::string& text) = 0;
  // Yes / No question, Yes the default, Escape answers No.
  virtual bool Confirm(const std::string& text) = 0;
  // The application's standard error box.
  virtual void ShowError(const std::string& text) = 0;
  // Save dialog proposing `proposal` with the file-type filter `filter` ("*.txt"), asking before
  // replacing a file; the chosen path, or nothing when cancelled.
  virtual std::optional<std::string> AskSaveFileName(const std::string& proposal,
                                                     const std::string& filter) = 0;
  // The local time to the minute, for a case sheet's heading.
  virtual sheet::SheetTime Now();
};

}  // namespace quillon
