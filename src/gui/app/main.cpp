// Quillon's start: the two windows, then the event loop. Only --version and --help are answered
// (without a window); every other argument is ignored, as the program takes none.
#include <QFont>
#include <cstdio>
#include <cstring>

#include "app/quillon_application.h"
#include "app/window_wiring.h"
#include "platform/qt_platform_services.h"
#include "io/safe_file.h"
#include "quillon_version.h"
#include "results/template_results.h"
#include "worksheet/inputs_location.h"
#include "worksheet/metrics_papers.h"
#include "worksheet/template_form.h"

int main(int argc, char** argv) {
  // Scanned before QApplication exists, so both answers work without a display; the first
  // recognised argument wins.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("quillon %s\n", quillon::kVersion);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "Usage: quillon [--version] [--help]\n"
          "Converts raw scores on the Voksian Scale (VOKS, 5 to 25) to percentile ranks against\n"
          "six built-in normative samples (N = 10,990), with a 95%% or 90%% interval estimate.\n"
          "The program works in its windows and takes no other arguments.\n"
          "\n"
          "  --version  print the version and exit\n"
          "  --help     print this help and exit\n"
          "\n"
          "The inputs file voks_score.txt is kept beside the program when you may write there,\n"
          "otherwise in $XDG_STATE_HOME/quillon (default ~/.local/state/quillon).\n"
          "For scoring whole files, see quillon-batch --help.\n");
      return 0;
    }
  }
  // Comes before Qt opens anything: POSIX hands out the lowest free descriptor, so with 2 closed a
  // new socket could become stderr.
  quillon::OpenClosedStandardDescriptors();
  quillon::RemoveTemporaryFilesOnSignals();
  // Must be constructed before any widget and outlive them all; the windows below are declared
  // later and so destroyed first.
  quillon::QuillonApplication app(argc, argv);
  quillon::AdoptLocaleDecimalSeparator();
  QFont font = QApplication::font();
  // Set before the windows are built, in pixels, so the text size does not follow the screen's DPI
  // as a point size would.
  font.setPixelSize(13);
  QApplication::setFont(font);

  quillon::QtPlatformServices services;
  // Until this call notify() has no box to show and drops an error silently.
  app.SetPlatform(&services);

  quillon::TfrmTemplate worksheet(services, quillon::InputsFilePath());
  quillon::TfrmTemplateResults results(services);
  // Wired before the worksheet is shown, so no user action can emit a signal that nobody receives.
  quillon::WireWindows(worksheet, results);

  worksheet.show();
  return QApplication::exec();
}
