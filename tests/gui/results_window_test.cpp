/*
 * Drives the results window as a user would: the fixture computes reports into it, the tests click
 * its buttons or edit its box, then compare the box, the saved file and the recorded messages. The
 * fake platform stands in for the dialogs, so save_answers and confirm_answer have to be set
 * before the click that asks. Reports pile up in the box across computes, and several tests rely
 * on this to get a longer text. The disk tests mount a small tmpfs and are skipped where that is
 * not permitted.
 */
#include <QCloseEvent>

#include "gui/gui_fixture.h"

namespace quillon::testing {
namespace {

using ResultsWindowTest = WindowsTest;

TEST_F(ResultsWindowTest, LayoutAndFirstFocus) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  EXPECT_EQ(results->centralWidget()->size(), QSize(792, 554));
  EXPECT_EQ(results->focusWidget(), W<QPushButton>("cmdReturn"));
  struct Place {
    const char* name;
    QRect rect;
  };
  const Place places[] = {{"memoResults", {20, 10, 749, 452}}, {"cmdSaveOutput", {28, 488, 161, 37}},
                          {"cmdClearResults", {220, 488, 161, 37}}, {"cmdReturn", {411, 488, 161, 37}},
                          {"cmdExit", {603, 488, 161, 37}}};
  for (const Place& p : places) {
    QWidget* w = W<QWidget>(p.name);
    // mapTo gives the corner in the central widget's coordinates, so the places hold even for a
    // widget nested in a panel.
    EXPECT_EQ(QRect(w->mapTo(results->centralWidget(), QPoint(0, 0)), w->size()), p.rect) << p.name;
  }
}

TEST_F(ResultsWindowTest, SavedBytesAreTheBoxTextWithCrLfAfterEveryLine) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  // The typed line has to be the last one: it has no break after it in the box, yet must get CR LF
  // in the file.
  Box()->moveCursor(QTextCursor::End);
  Box()->insertPlainText("\ntyped by the user é");
  const std::string target = dir / "report";  // no extension: saved as typed
  // One answer for each of the two saves below, both to the same path.
  ui.save_answers = {target, target};
  Click("cmdSaveOutput");
  const std::string saved = ReadFile(target);
  EXPECT_EQ(saved, results->ResultsText());
  // The é must arrive as the two UTF-8 bytes C3 A9.
  EXPECT_TRUE(saved.ends_with("\r\ntyped by the user \xC3\xA9\r\n"));
  // The first line feed directly follows the first carriage return; with the equal counts below, a
  // stray one of either kind would show.
  EXPECT_EQ(saved.find("\n", 0), saved.find("\r\n", 0) + 1);
  EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), std::count(saved.begin(), saved.end(), '\r'));
  EXPECT_FALSE(std::filesystem::exists(target + ".txt"));

  // The dialog proposes the last confirmed name; a second save replaces the file whole.
  ReturnToWorksheet();
  ComputeFor("Age_group_0", "Gender_Group_0", "13");
  Click("cmdSaveOutput");
  EXPECT_EQ(ui.save_proposals, (std::vector<std::string>{"results.txt", target}));
  EXPECT_EQ(ReadFile(target), results->ResultsText());
}

TEST_F(ResultsWindowTest, EmptyBoxSavesAnEmptyFileAndCancelSavesNothing) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  Click("cmdClearResults");
  const std::string target = dir / "results.txt";
  // Old content makes the difference visible: saving an empty box must empty the file, not skip
  // the write.
  WriteFile(target, "earlier");
  // The second answer, nullopt, plays the Cancel button.
  ui.save_answers = {target, std::nullopt};
  Click("cmdSaveOutput");
  EXPECT_EQ(ReadFile(target), "");
  WriteFile(target, "kept");
  Click("cmdSaveOutput");  // cancelled
  EXPECT_EQ(ReadFile(target), "kept");
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ResultsWindowTest, SaveOnAFullDiskKeepsTheEarlierFileAndTheBox) {
  ScratchDir small;
  TmpfsMount mount(small.path().string(), "size=8k");
  if (!mount.mounted()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  const std::string target = small / "results.txt";
  WriteFile(target, "the earlier results\r\n");
  // Six rounds and the compute after them put seven reports in the box, enough to outgrow the
  // disk.
  for (int i = 0; i < 6; ++i) {
    ComputeFor("Age_group_0", "Gender_Group_0", "12");
    ReturnToWorksheet();
  }
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  const std::string before = results->ResultsText();
  // tmpfs hands out whole pages: with pages of 4 KiB the earlier file holds one of the two, and
  // more than 8000 bytes cannot fit in the other.
  ASSERT_GT(before.size(), 8000u);
  ui.save_answers = {target};
  Click("cmdSaveOutput");
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, "error");
  EXPECT_NE(ui.shown[0].text.find("No space left on device"), std::string::npos) << ui.shown[0].text;
  EXPECT_EQ(ReadFile(target), "the earlier results\r\n");
  EXPECT_EQ(results->ResultsText(), before);
  // The earlier file is the sole entry: the failed save leaves no partial file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(small.path()), {}), 1);
}

TEST_F(ResultsWindowTest, ClosingByTheWindowManagerReturnsToTheWorksheet) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  // close() sends the same close event as the window manager's button. The window must hide and
  // bring the worksheet back, with the reports kept.
  results->close();
  EXPECT_FALSE(results->isVisible());
  EXPECT_TRUE(worksheet->isVisible());
  EXPECT_FALSE(results->IsEmpty());
}

TEST_F(ResultsWindowTest, ExitAnsweredNoKeepsTheReports) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  ui.confirm_answer = false;
  Click("cmdExit");
  EXPECT_EQ(ui.Shown(), std::vector<std::string>{"confirm: Exit from program?"});
  EXPECT_TRUE(results->isVisible());
  EXPECT_FALSE(results->IsEmpty());
}

}  // namespace
}  // namespace quillon::testing

namespace quillon::testing {
namespace {

// The fixture alias from the block above still applies, since an unnamed namespace reopened in the
// same source file is the same namespace.
TEST_F(ResultsWindowTest, SelectedTextCannotBeDraggedAway) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  const QString before = Box()->toPlainText();
  QTextCursor cursor(Box()->document());
  cursor.setPosition(1);  // "Quillon" on the title line
  cursor.setPosition(8, QTextCursor::KeepAnchor);
  Box()->setTextCursor(cursor);
  QTextCursor inside(Box()->document());
  inside.setPosition(4);
  // cursorRect is in viewport coordinates, so the mouse events go to the viewport and not to the
  // box.
  const QPoint point = Box()->cursorRect(inside).center();
  // A press inside the highlight starts a new selection there: nothing is left to drag.
  QTest::mousePress(Box()->viewport(), Qt::LeftButton, {}, point);
  // Checked between press and release: where dragging is possible, Qt keeps the highlight at the
  // press, waiting to see whether the mouse moves.
  EXPECT_FALSE(Box()->textCursor().hasSelection());
  QTest::mouseRelease(Box()->viewport(), Qt::LeftButton, {}, point);
  EXPECT_EQ(Box()->toPlainText(), before);
  EXPECT_FALSE(Box()->acceptDrops());
  EXPECT_FALSE(Box()->viewport()->acceptDrops());
}

}  // namespace
}  // namespace quillon::testing
