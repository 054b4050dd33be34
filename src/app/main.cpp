// Quillon's start: the two windows, then the event loop. No argument is read.
#include <QFont>

#include "app/quillon_application.h"
#include "app/window_wiring.h"
#include "platform/qt_platform_services.h"
#include "platform/safe_file.h"
#include "results/template_results.h"
#include "worksheet/metrics_papers.h"
#include "worksheet/template_form.h"

// Builds the application object before either window, since Qt widgets need one, and returns the
// event loop's exit code.
int main(int argc, char** argv) {
  quillon::RemoveTemporaryFilesOnSignals();
  quillon::QuillonApplication app(argc, argv);
  quillon::AdoptLocaleDecimalSeparator();
  QFont font = QApplication::font();
  font.setPixelSize(13);
  QApplication::setFont(font);

  // Declared ahead of both windows, which are constructed with it: locals are destroyed in reverse
  // order, so it outlives them.
  quillon::QtPlatformServices services;
  app.SetPlatform(&services);

  quillon::TfrmTemplate worksheet(services, quillon::InputsFilePath());
  quillon::TfrmTemplateResults results(services);
  quillon::WireWindows(worksheet, results);

  worksheet.show();
  return QApplication::exec();
}
