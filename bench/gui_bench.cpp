// The windows' own costs, offscreen: one Compute for the worst case from the click to the report in
// the results box, and appending a report to an empty box and to one that already holds 999.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/quillon_application.h"
#include "engine/report.h"
#include "fakes/fake_platform.h"
#include "fakes/scratch.h"
#include "app/window_wiring.h"
#include "results/template_results.h"
#include "worksheet/template_form.h"

namespace {

using namespace quillon;

struct Windows {
  FakePlatform ui;
  testing::ScratchDir dir;
  TfrmTemplate worksheet{ui, dir / "voks_score.txt"};
  TfrmTemplateResults results{ui};
  Windows() {
    WireWindows(worksheet, results);
    worksheet.show();
  }
  template <typename T>
  T* W(const char* name) {
    T* w = worksheet.findChild<T*>(name);
    return w ? w : results.findChild<T*>(name);
  }
};

void BM_ComputeClick_Worst(benchmark::State& state) {
  Windows w;
  w.W<QRadioButton>("Age_group_2")->setChecked(true);
  w.W<QRadioButton>("Gender_Group_1")->setChecked(true);
  w.worksheet.RawScoreField()->setText("5");
  auto* compute = w.W<QPushButton>("cmdCompute");
  auto* back = w.W<QPushButton>("cmdReturn");
  auto* clear = w.W<QPushButton>("cmdClearResults");
  for (auto _ : state) {
    QTest::mouseClick(compute, Qt::LeftButton);
    QApplication::processEvents();  // the results window painted
    state.PauseTiming();
    QTest::mouseClick(clear, Qt::LeftButton);
    QTest::mouseClick(back, Qt::LeftButton);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ComputeClick_Worst)->Unit(benchmark::kMillisecond)->UseRealTime();

// Appending one report when the box holds state.range(0) reports already.
void BM_AppendReport(benchmark::State& state) {
  Windows w;
  w.results.show();
  ReportInputs in;
  in.score = 12;
  in.pr = 49.3889;
  in.lower = 0.4501L;
  in.upper = 0.5377L;
  in.results_empty = false;
  const std::vector<std::string> report = ComposeReport(in);
  for (int i = 0; i < state.range(0); ++i) w.results.AppendLines(report);
  QApplication::processEvents();
  QTextDocument* doc = w.results.ResultsBox()->document();
  for (auto _ : state) {
    const int size = doc->characterCount();
    w.results.AppendLines(report);
    QApplication::processEvents();
    state.PauseTiming();
    QTextCursor cursor(doc);  // back to the same size for the next round
    cursor.setPosition(size - 1);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AppendReport)->Arg(0)->Arg(999)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
  QuillonApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
