// The printer text stream laid out on PDF files and read back with pdftotext -layout.
#include <QPrinter>
#include <QProcess>

#include "gui/gui_fixture.h"
#include "results/cups_queue.h"
#include "results/printing.h"

namespace quillon::testing {
namespace {

// Text of a PDF read back, cut at the form feeds pdftotext writes; an empty page stays in the list
// as an empty string, so the size is the page count.
struct Printed {
  std::vector<std::string> pages;  // text of each page
};

// Lays the text in 8 point Courier New through PrinterTextStream, writes the PDF and returns what
// pdftotext reads from it. Close comes before the tool starts, because the tool reads the finished
// file from disk. A PDF already at that path is written over, so a caller that wants to keep one
// gives another name.
Printed PrintToPdf(const std::string& text, QPageSize::PageSizeId size, const std::string& pdf) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  printer.setPageSize(QPageSize(size));
  QFont font(QStringLiteral("Courier New"));
  font.setPointSize(8);
  PrinterTextStream stream(printer, font);
  stream.Open();
  stream.Write(text);
  stream.Close();

  QProcess pdftotext;
  pdftotext.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
  // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
  // returning Printed cannot do. After a failure the callers' page counts stop the test.
  EXPECT_TRUE(pdftotext.waitForFinished(30000));
  const std::string out = pdftotext.readAllStandardOutput().toStdString();
  Printed printed;
  std::size_t start = 0, end;
  // A form feed ends a page rather than parting two: "a\fb\f" gives the pages "a" and "b", and
  // nothing is added for the empty rest after the last one.
  while ((end = out.find('\f', start)) != std::string::npos) {
    printed.pages.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return printed;
}

// Leading spaces stay, so a shifted left edge would show in a comparison; trailing spaces and
// blank lines go, as they depend on how pdftotext fills the page. Text with no line feed after it
// is not returned.
std::vector<std::string> NonEmptyLines(const std::string& page) {
  std::vector<std::string> lines;
  std::size_t start = 0, end;
  while ((end = page.find('\n', start)) != std::string::npos) {
    std::string line = page.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

class PrintingTest : public ::testing::Test {
 protected:
  ScratchDir dir;
};

TEST_F(PrintingTest, LongestReportLineStaysOnOneLineOnA4AndLetter) {
  const std::string line = "=" + std::string(101, '-') + "|";  // 103 characters
  // A4 is the narrower sheet and Letter the shorter one, so the width is really tested by A4. Both
  // passes write wide.pdf, and the first is read back before the second replaces it.
  for (auto size : {QPageSize::A4, QPageSize::Letter}) {
    const Printed p = PrintToPdf(line + "\r\n", size, dir / "wide.pdf");
    ASSERT_EQ(p.pages.size(), 1u);
    EXPECT_EQ(NonEmptyLines(p.pages[0]), std::vector<std::string>{line});
  }
}

TEST_F(PrintingTest, LineFeedsBreakCarriageReturnsDoNotAndOverlongLinesContinue) {
  const std::string overlong(300, 'x');
  const Printed p = PrintToPdf("first\r\nsecond\r\n" + overlong + "\r\n", QPageSize::A4, dir / "l.pdf");
  ASSERT_EQ(p.pages.size(), 1u);
  const std::vector<std::string> lines = NonEmptyLines(p.pages[0]);
  // The two short lines and at least two pieces of the 300 characters, which do not fit on one
  // line.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "first");
  EXPECT_EQ(lines[1], "second");
  // The pieces are joined with nothing between them: a character lost, doubled or added where the
  // line breaks would make the result differ from the 300 x.
  std::string joined;
  for (std::size_t i = 2; i < lines.size(); ++i) joined += lines[i];
  EXPECT_EQ(joined, overlong);
}

TEST_F(PrintingTest, LongTextContinuesOnAFurtherPageWithNoHeading) {
  std::string text;
  for (int i = 1; i <= 150; ++i) text += "line " + std::to_string(i) + "\r\n";
  const Printed p = PrintToPdf(text, QPageSize::A4, dir / "long.pdf");
  // 150 lines take more than one A4 page and less than three; the checks below index both pages,
  // so a wrong count has to stop the test here.
  ASSERT_EQ(p.pages.size(), 2u);
  const std::vector<std::string> first = NonEmptyLines(p.pages[0]);
  const std::vector<std::string> second = NonEmptyLines(p.pages[1]);
  EXPECT_EQ(first.front(), "line 1");
  EXPECT_EQ(second.front(), "line " + std::to_string(first.size() + 1));
  EXPECT_EQ(second.back(), "line 150");
  EXPECT_EQ(first.size() + second.size(), 150u);
}

TEST_F(PrintingTest, TextThatFillsItsPagesExactlyLeavesNoEmptyPage) {
  // How many lines a page holds, as the printed document shows it.
  std::string probe;
  // 300 lines are far more than one page holds, so the first page of the probe is full and its
  // line count is the capacity.
  for (int i = 1; i <= 300; ++i) probe += "line " + std::to_string(i) + "\r\n";
  const std::size_t per_page = NonEmptyLines(PrintToPdf(probe, QPageSize::A4, dir / "probe.pdf").pages[0]).size();
  ASSERT_GT(per_page, 50u);
  // With 70 lines to a page this tries 70 and 140 lines. The last line then sits at the very
  // bottom, where a new page begun too early would come out blank.
  for (std::size_t pages : {1u, 2u}) {
    std::string text;
    for (std::size_t i = 1; i <= pages * per_page; ++i) text += "line " + std::to_string(i) + "\r\n";
    // Print All sends the text and one more line break; blank lines past the end print nothing.
    const Printed p = PrintToPdf(text + "\r\n\r\n", QPageSize::A4, dir / "exact.pdf");
    EXPECT_EQ(p.pages.size(), pages);
    EXPECT_EQ(NonEmptyLines(p.pages.back()).back(), "line " + std::to_string(pages * per_page));
  }
}

TEST_F(PrintingTest, EmptyTextStillMakesADocument) {
  // A line break alone is what remains to print when there is no text; it must still give one
  // page, with nothing on it.
  const Printed p = PrintToPdf("\r\n", QPageSize::A4, dir / "empty.pdf");
  EXPECT_EQ(p.pages.size(), 1u);
  EXPECT_TRUE(NonEmptyLines(p.pages[0]).empty());
}

using PrintSelectionTest = WindowsTest;
using SaveAsPdfTest = WindowsTest;

TEST_F(SaveAsPdfTest, ThePdfHoldsThePagesPrintAllWouldPrint) {
  for (int i = 0; i < 4; ++i) {  // several reports: more than one page
    ComputeFor("Age_group_0", "Gender_Group_0", "12");
    ReturnToWorksheet();
  }
  const std::string saved = dir / "report.pdf";
  // The fake platform takes its answer to the save dialog from this list, so it has to be filled
  // before the click.
  ui.save_answers.push_back(saved);
  results->mnuSaveAsPdfClick();
  EXPECT_EQ(ui.save_proposals, std::vector<std::string>{"results.pdf"});
  EXPECT_EQ(ui.save_filters, std::vector<std::string>{"*.pdf"});
  EXPECT_TRUE(ui.shown.empty());
  // What Print All sends, laid out by the same stream on the same paper.
  const Printed expected = PrintToPdf(results->ResultsText() + "\r\n", LocalePaperSize(), dir / "print-all.pdf");
  // The file was made by the window's own handler, so it is read here directly; PrintToPdf would
  // print a new one.
  QProcess pdftotext;
  pdftotext.start("pdftotext", {"-layout", QString::fromStdString(saved), "-"});
  ASSERT_TRUE(pdftotext.waitForFinished(30000));
  const std::string text = pdftotext.readAllStandardOutput().toStdString();
  ASSERT_GT(expected.pages.size(), 1u);
  // Putting a form feed back after each page rebuilds the tool's whole output, so page breaks are
  // compared along with the text.
  std::string joined;
  for (const std::string& page : expected.pages) {
    joined += page;
    joined += '\f';
  }
  EXPECT_EQ(text, joined);
  // rfind with position 0 can match at the start alone, which makes this a test of the first
  // bytes.
  EXPECT_EQ(ReadFile(saved).rfind("%PDF-", 0), 0u);
}

TEST_F(SaveAsPdfTest, AFailedSaveLeavesTheEarlierPdfAndShowsTheErrorBox) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  for (const std::string how : {"read-only", "full"}) {
    // A new folder and mount for each way of failing. The mount is declared second, so it is
    // destroyed before the folder it lies on.
    ScratchDir folder;
    TmpfsMount mount(folder.path().string(), "size=64k");
    if (!mount.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    const std::string target = folder / "report.pdf";
    // Written while the mount still takes writes; both ways of failing come after it.
    WriteFile(target, "%PDF- earlier");
    if (how == "read-only") {
      ASSERT_TRUE(mount.MakeReadOnly());
    } else {
      // The filler takes 60 of the 64 KiB, which leaves at most 4 KiB for a new PDF.
      WriteFile(folder / "filler", std::string(60 * 1024, 'x'));  // the disk is now nearly full
    }
    ui.shown.clear();
    ui.save_answers.push_back(target);
    // As from the menu: through the event loop, whose error box shows what the handler raised.
    QMetaObject::invokeMethod(results.get(), [this] { results->mnuSaveAsPdfClick(); },
                              Qt::QueuedConnection);
    // The queued call runs here, not at invokeMethod, so the checks must come after it.
    QApplication::processEvents();
    ASSERT_EQ(ui.shown.size(), 1u) << how;
    EXPECT_EQ(ui.shown[0].kind, "error");
    EXPECT_EQ(ReadFile(target), "%PDF- earlier") << how;
  }
}

TEST_F(PrintSelectionTest, NothingHighlightedWarnsAndPrintsNothing) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  // Moving the cursor without KeepAnchor drops any highlight while the box still holds a report.
  Box()->moveCursor(QTextCursor::Start);
  results->mnuPrintSelectionClick();
  EXPECT_EQ(ui.Shown(), std::vector<std::string>{"warning: You have not selected any text."});
}

TEST_F(PrintSelectionTest, SelectionIsTakenAsHighlighted) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  // A cursor made from the document is separate from the box's own; a highlight reaches the box
  // through setTextCursor.
  QTextCursor cursor(Box()->document());
  // Position 0 is the empty first line, so 1 to 8 covers the seven letters of "Quillon".
  cursor.setPosition(1);  // inside the title line
  cursor.setPosition(8, QTextCursor::KeepAnchor);
  Box()->setTextCursor(cursor);
  EXPECT_EQ(results->SelectedText(), "Quillon");
  cursor.setPosition(0);
  // Two lines down from the top takes in the empty first line and the whole title line with its
  // break, hence a CR LF at both ends.
  cursor.movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 2);
  Box()->setTextCursor(cursor);
  EXPECT_EQ(results->SelectedText(),
            "\r\nQuillon.exe: Conversion of raw scores on the VOKS to percentile ranks (plus 95% CIs)\r\n");
}

TEST_F(PrintSelectionTest, LinesSplitWithShiftEnterStayApartOnPaper) {
  Box()->setFocus();
  QTest::keyClicks(Box(), "first");
  QTest::keyClick(Box(), Qt::Key_Return, Qt::ShiftModifier);  // a line separator, not a paragraph
  QTest::keyClicks(Box(), "second");
  Box()->selectAll();
  ASSERT_EQ(results->SelectedText(), "first\r\nsecond");
  // The whole text ends in CR LF and the selection does not, which is why a line break is added to
  // the selection before it is printed.
  EXPECT_EQ(results->ResultsText(), "first\r\nsecond\r\n");
  const Printed p = PrintToPdf(results->SelectedText() + "\r\n", QPageSize::A4, dir / "sel.pdf");
  ASSERT_EQ(p.pages.size(), 1u);
  EXPECT_EQ(NonEmptyLines(p.pages[0]), (std::vector<std::string>{"first", "second"}));
}

// A reason may come with its own full stop or without; the message must not end up with two, nor
// with one inside the brackets.
TEST(CupsMessages, EndInExactlyOneFullStop) {
  struct Case {
    std::string reason, queue, job;
  };
  const Case cases[] = {
      {"Not allowed to print.", "The printer Q is not accepting print jobs (Not allowed to print). Nothing was printed.",
       "The printer Q did not accept the print job: Not allowed to print. Nothing was printed."},
      {"closed for the test", "The printer Q is not accepting print jobs (closed for the test). Nothing was printed.",
       "The printer Q did not accept the print job: closed for the test. Nothing was printed."},
      {"", "The printer Q is not accepting print jobs. Nothing was printed.",
       "The printer Q did not accept the print job: . Nothing was printed."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QueueRefusalMessage("Q", c.reason), c.queue);
    // The empty reason is tried on the queue message, where the brackets disappear with it.
    if (!c.reason.empty()) {
      EXPECT_EQ(JobRefusalMessage("Q", c.reason), c.job);
    }
  }
}

}  // namespace
}  // namespace quillon::testing
