// The case sheet from the results window: the three checked-in sheets made from the worksheet
// byte for byte, the case the cursor stands in, the menu items following Compute and Clear
// Results, the save through the safe writer, and the keys: F10 and Alt open the menus, Escape
// closes the chart window.
#include <QMenu>
#include <QMenuBar>
#include <QTextBlock>
#include <fstream>
#include <sstream>

#include "gui/gui_fixture.h"
#include "results/chart_window.h"
#include "sheet/sheet_cases.h"

namespace quillon::testing {
namespace {

class CaseSheetWindowTest : public WindowsTest {
 protected:
  // The worksheet's choices for one of the checked-in cases.
  void Enter(const sheet_cases::SheetCase& c) {
    const std::string band = c.age_band;
    Choose(band == "16-34" ? "Age_group_0" : band == "35-54" ? "Age_group_1" : "Age_group_2");
    Choose(std::string(c.gender) == "female" ? "Gender_Group_0" : "Gender_Group_1");
    Choose(c.level == 95 ? "Interval_reqd_0" : "Interval_reqd_1");
    Choose(c.summary ? "want_summary_1" : "want_summary_0");
    QString notes;
    for (const std::string& line : c.notes) notes += (notes.isEmpty() ? "" : "\n") + QString::fromStdString(line);
    Notes()->setPlainText(notes);
    RawScore()->setText(QString::number(c.raw_score));
  }
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

QAction* Item(TfrmTemplateResults* results, const char* name) {
  for (QAction* a : results->findChildren<QAction*>())
    if (a->objectName() == QLatin1String(name)) return a;
  return nullptr;
}

TEST_F(CaseSheetWindowTest, TheSheetOfEachCaseIsTheCheckedInOneAndTheCursorChoosesTheCase) {
  const auto& cases = sheet_cases::Cases();
  for (const auto& c : cases) {
    Enter(c);
    Click("cmdCompute");
    ASSERT_TRUE(results->isVisible());
    // After earlier reports too: the sheet holds the report as it stands alone.
    EXPECT_TRUE(results->CaseSheetBytes() == Slurp(std::string(QUILLON_SHEET_EXPECTED) + "/" + c.file)) << c.file;
    ReturnToWorksheet();
  }
  // The cursor in the first report: Save Case Sheet... saves that case's sheet.
  QTextCursor cursor(Box()->document()->findBlockByNumber(5));
  Box()->setTextCursor(cursor);
  ui.save_answers.push_back(dir / "sheet.pdf");
  results->mnuSaveCaseSheetClick();
  EXPECT_EQ(ui.save_proposals.back(), "case-sheet.pdf");
  EXPECT_EQ(ui.save_filters.back(), "*.pdf");
  EXPECT_TRUE(Slurp(dir / "sheet.pdf") == Slurp(std::string(QUILLON_SHEET_EXPECTED) + "/" + cases[0].file));
  // At the end of the text, the last case's.
  Box()->moveCursor(QTextCursor::End);
  EXPECT_TRUE(results->CaseSheetBytes() == Slurp(std::string(QUILLON_SHEET_EXPECTED) + "/" + cases[2].file));
}

TEST_F(CaseSheetWindowTest, TheItemsFollowComputeAndClearResults) {
  QAction* save = Item(results.get(), "mnuSaveCaseSheet");
  QAction* print = Item(results.get(), "mnuPrintCaseSheet");
  ASSERT_NE(save, nullptr);
  ASSERT_NE(print, nullptr);
  EXPECT_EQ(save->text(), "Save Case Sheet...");
  EXPECT_EQ(print->text(), "Print Case Sheet");
  EXPECT_FALSE(save->isEnabled());
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  EXPECT_TRUE(save->isEnabled() && print->isEnabled());
  Click("cmdClearResults");
  EXPECT_FALSE(save->isEnabled() || print->isEnabled());
  EXPECT_EQ(results->SheetCase(), nullptr);
}

TEST_F(CaseSheetWindowTest, AFailedSaveLeavesTheEarlierFileAsItWas) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  const std::string path = dir / "missing-folder/sheet.pdf";
  ui.save_answers.push_back(path);
  EXPECT_ANY_THROW(results->mnuSaveCaseSheetClick());
  EXPECT_FALSE(std::ifstream(path).good());
}

TEST_F(CaseSheetWindowTest, F10AndAltAloneOpenTheFirstMenuAndEscapeClosesTheChart) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  ASSERT_TRUE(QTest::qWaitForWindowActive(results.get()));
  QMenu* printer = results->findChild<QMenu*>(QStringLiteral("File1"));
  ASSERT_NE(printer, nullptr);
  QTest::keyClick(Box(), Qt::Key_F10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return printer->isVisible(); })) << "F10 opens the menu";
  QTest::keyClick(printer, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !printer->isVisible(); }));
  results->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(results.get()));
  QTest::keyPress(Box(), Qt::Key_Alt, Qt::AltModifier);
  QTest::keyRelease(Box(), Qt::Key_Alt, Qt::NoModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return printer->isVisible(); })) << "Alt alone opens the menu";
  QTest::keyClick(printer, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !printer->isVisible(); }));
  // Alt with another key is that key's, not the menus'.
  results->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(results.get()));
  QTest::keyPress(Box(), Qt::Key_Alt, Qt::AltModifier);
  QTest::keyClick(Box(), Qt::Key_X, Qt::AltModifier);
  QTest::keyRelease(Box(), Qt::Key_Alt, Qt::NoModifier);
  QTest::qWait(0);
  EXPECT_FALSE(printer->isVisible());

  results->mnuShowLastCaseClick();
  TfrmChart* chart = results->ChartWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(chart));
  QTest::keyClick(chart, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !chart->isVisible(); })) << "Escape closes the chart";
}

}  // namespace
}  // namespace quillon::testing
