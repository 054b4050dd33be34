// The application object: shows any error that leaves an event handler in the standard error box,
// ends that handler and carries on.
#pragma once

#include <QApplication>

#include "platform/platform_services.h"

namespace quillon {

class QuillonApplication : public QApplication {
 public:
  QuillonApplication(int& argc, char** argv);

  // Where the standard error box is shown; the windows' platform services.
  void SetPlatform(PlatformServices* ui) { ui_ = ui; }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  PlatformServices* ui_ = nullptr;
};

// Reads the user's decimal separator once, into the process-wide setting the core formats with.
void AdoptLocaleDecimalSeparator();

}  // namespace quillon
