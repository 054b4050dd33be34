// Peak resident size of the windows after the first Compute and after the 1,000th, offscreen:
// prints both in kB and their ratio. With "clear" as second argument the results are cleared after
// each Compute, which shows what a Compute costs apart from the text it leaves in the box.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/quillon_application.h"
#include "fakes/fake_platform.h"
#include "fakes/scratch.h"
#include "app/window_wiring.h"
#include "results/template_results.h"
#include "worksheet/template_form.h"

namespace {

long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmHWM:") {
      long kb;
      status >> kb;
      return kb;
    }
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillon;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
  QuillonApplication app(argc, argv);
  const int computes = argc > 1 ? std::stoi(argv[1]) : 1000;
  FakePlatform ui;
  testing::ScratchDir dir;
  TfrmTemplate worksheet(ui, dir / "voks_score.txt");
  TfrmTemplateResults results(ui);
  WireWindows(worksheet, results);
  worksheet.show();
  worksheet.findChild<QRadioButton*>("Age_group_2")->setChecked(true);
  worksheet.findChild<QRadioButton*>("Gender_Group_1")->setChecked(true);
  worksheet.RawScoreField()->setText("5");
  auto* compute = worksheet.findChild<QPushButton*>("cmdCompute");
  auto* back = results.findChild<QPushButton*>("cmdReturn");
  auto* clear = results.findChild<QPushButton*>("cmdClearResults");
  const bool clear_each = argc > 2 && std::string(argv[2]) == "clear";
  long first = 0;
  for (int i = 1; i <= computes; ++i) {
    QTest::mouseClick(compute, Qt::LeftButton);
    QApplication::processEvents();
    if (i == 1) first = PeakResidentKb();
    if (clear_each) QTest::mouseClick(clear, Qt::LeftButton);
    QTest::mouseClick(back, Qt::LeftButton);
  }
  const long last = PeakResidentKb();
  std::printf("peak RSS after 1 Compute: %ld kB; after %d: %ld kB; ratio %.2f; text %lld bytes\n",
              first, computes, last, static_cast<double>(last) / first,
              static_cast<long long>(results.ResultsText().size()));
  return 0;
}
