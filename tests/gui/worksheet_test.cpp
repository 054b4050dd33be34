/*
 * Plays a user's work on the worksheet: choosing radio buttons, typing a score and notes, then
 * Compute. An accepted entry goes to the inputs file and on to the results window, whose text is
 * compared with a report composed directly by the core. An entry that is refused, or cannot be
 * written, must leave the file, the results and the global norm table as they were. The fake
 * platform records messages and beeps, so tests that look at a single step clear its list first.
 * The rest holds the window to its layout, focus order, input limits and start-up behaviour.
 */
#include <sys/stat.h>

#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <functional>

#include "engine/norm_tables.h"
#include "fakes/case_report.h"
#include "gui/gui_fixture.h"
#include "worksheet/metrics_papers.h"

namespace quillon::testing {
namespace {

// Both the caption on the window and part of the warnings, so the two are tested against one text.
const std::string kLabel = "Raw score on the Voksian Scale (VOKS):";

// Splits strictly at CR LF: "a\r\nb\r\n" gives "a" and "b". A lone line feed stays inside its line
// and makes the comparison with the expected report fail.
std::vector<std::string> Lines(const std::string& crlf_text) {
  std::vector<std::string> lines;
  std::size_t start = 0, end;
  while ((end = crlf_text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(crlf_text.substr(start, end - start));
    start = end + 2;
  }
  // Holds for an empty text too, which gives no lines. Any rest after the last CR LF is reported
  // here, as it would otherwise be dropped unseen.
  EXPECT_EQ(start, crlf_text.size()) << "text does not end in CR LF";
  return lines;
}

// What the core composes for these entries, as the windows should show it.
std::vector<std::string> ExpectedReport(int gender, int age, int score, bool first,
                                        std::vector<std::string> notes = {}) {
  // Gender comes before age here, while ComputeFor takes the age button first: "Age_group_2" with
  // "Gender_Group_1" is matched by ExpectedReport(1, 2, ...). The numbers are the digits at the
  // end of the button names.
  ReportInputs in = CaseReportInputs(gender, age, score);
  in.notes = std::move(notes);
  // The first report in an empty box is composed differently from one added below others.
  in.results_empty = first;
  return ComposeReport(in);
}

using WorksheetTest = WindowsTest;

TEST_F(WorksheetTest, StartsEmptyWithTheDefaultsAndTheLayout) {
  EXPECT_EQ(worksheet->windowTitle().toStdString(), ProgramTitle);
  EXPECT_EQ(worksheet->size(), QSize(792, 573));
  EXPECT_EQ(worksheet->focusWidget(), RawScore());
  EXPECT_TRUE(RawScore()->text().isEmpty());
  EXPECT_TRUE(Notes()->toPlainText().isEmpty());
  EXPECT_EQ(Notes()->height(), 25);
  // Age and gender start with nothing chosen, so Compute can demand them; the interval and summary
  // groups have a default, checked below.
  for (const char* name : {"Age_group_0", "Age_group_1", "Age_group_2", "Gender_Group_0",
                           "Gender_Group_1", "Interval_reqd_1", "want_summary_1"})
    EXPECT_FALSE(W<QRadioButton>(name)->isChecked()) << name;
  EXPECT_TRUE(W<QRadioButton>("Interval_reqd_0")->isChecked());
  EXPECT_TRUE(W<QRadioButton>("want_summary_0")->isChecked());
  EXPECT_EQ(W<QRadioButton>("Age_group_2")->text(), "55  and above");
  EXPECT_EQ(W<QPushButton>("btnclearData")->text(), "Clear Data ");
  EXPECT_EQ(W<QLabel>("Label1")->text().toStdString(), kLabel);
  EXPECT_EQ(W<QPlainTextEdit>("DescripFld")->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(W<QPlainTextEdit>("DescripFld")->toPlainText().startsWith(
      "This program accompanies the paper by"));
  EXPECT_FALSE(worksheet->findChild<QLineEdit*>("txtInput2")->isVisible());

  struct Place {
    const char* name;
    QRect rect;
  };
  const Place places[] = {
      {"DescripFld", {12, 7, 768, 94}},     {"memoComments", {112, 110, 666, 25}},
      {"Panel1", {12, 143, 768, 346}},      {"Age_group", {20, 151, 153, 105}},
      {"Gender_Group", {180, 151, 161, 105}}, {"Interval_reqd", {380, 151, 201, 105}},
      {"want_summary", {588, 151, 185, 105}}, {"Label1", {164, 387, 393, 16}},
      {"txtInput1", {563, 383, 56, 24}},    {"cmdCompute", {28, 506, 165, 37}},
      {"btnclearData", {220, 506, 161, 37}}, {"ExitBtn", {603, 506, 161, 37}},
  };
  for (const Place& p : places) {
    // The widgets sit in nested groups, so each corner is converted to worksheet coordinates
    // before it is compared.
    QWidget* w = W<QWidget>(p.name);
    EXPECT_EQ(QRect(w->mapTo(worksheet.get(), QPoint(0, 0)), w->size()), p.rect) << p.name;
  }
}

// Starts from the score field, where the focus is at first, and comes back to it with the ninth
// Tab. A radio group is a single stop, entered here at its first button.
TEST_F(WorksheetTest, TabVisitsEachRadioGroupOnceInOrder) {
  const char* expected[] = {"want_summary_0", "Interval_reqd_0", "Age_group_0", "Gender_Group_0",
                            "memoComments",   "cmdCompute",      "btnclearData", "ExitBtn",
                            "txtInput1"};
  for (const char* name : expected) {
    // The key goes to whatever has the focus now, so every step starts where the last one ended
    // and one wrong stop upsets the rest.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), name);
  }
  // Within a group the arrow keys move and choose.
  W<QRadioButton>("Interval_reqd_0")->setFocus();
  QTest::keyClick(W<QRadioButton>("Interval_reqd_0"), Qt::Key_Down);
  EXPECT_TRUE(W<QRadioButton>("Interval_reqd_1")->isChecked());
}

TEST_F(WorksheetTest, ComputeRefusalsInOrderLeaveEverythingAsItWas) {
  struct Case {
    const char* age;  // nullptr: none chosen
    const char* gender;
    const char* score;
    std::vector<std::string> shown;
  };
  const std::string range =
      "  )\rThe valid range for raw scores on the Voksian Scale (VOKS) is from  5 to 25  ";
  // The order matters: a choice once made stays for the later cases, so those with nothing chosen
  // come first. Text that is no number is quoted as typed ("1.2.3"), while a number out of range
  // is shown with three decimals ("25.5" as 25.500). A lone point counts as 0.000, and an empty
  // score is refused without a message.
  const std::vector<Case> cases = {
      {nullptr, nullptr, "12", {"information: You must specify the individual's age group "}},
      {"Age_group_0", nullptr, "12", {"information: You must specify the individual's gender "}},
      {"Age_group_0", "Gender_Group_1", "", {}},
      {"Age_group_0", "Gender_Group_1", "1.2.3",
       {"warning: INPUT ERROR\r(  " + kLabel + "  1.2.3  )\r\rEnter numeric data only."}},
      {"Age_group_0", "Gender_Group_1", "5-",
       {"warning: INPUT ERROR\r(  " + kLabel + "  5-  )\r\rEnter numeric data only."}},
      {"Age_group_0", "Gender_Group_1", "25.5", {"warning: INPUT ERROR\r(  " + kLabel + "  25.500" + range}},
      {"Age_group_0", "Gender_Group_1", "4.9", {"warning: INPUT ERROR\r(  " + kLabel + "  4.900" + range}},
      {"Age_group_0", "Gender_Group_1", ".", {"warning: INPUT ERROR\r(  " + kLabel + "  0.000" + range}},
  };
  // Known content, so that a refused Compute that wrote or deleted the file would be noticed.
  WriteFile(inputs_path, "earlier ");
  for (const Case& c : cases) {
    if (c.age) Choose(c.age);
    if (c.gender) Choose(c.gender);
    RawScore()->setText(QString::fromLatin1(c.score));
    // Puts the focus elsewhere first; finding it on the score field afterwards then shows that the
    // refusal moved it there.
    W<QPushButton>("cmdCompute")->setFocus();
    ui.shown.clear();
    Click("cmdCompute");
    EXPECT_EQ(ui.Shown(), c.shown) << c.score;
    EXPECT_EQ(worksheet->focusWidget(), RawScore()) << c.score;
    EXPECT_EQ(RawScore()->text().toStdString(), c.score);
    EXPECT_TRUE(worksheet->isVisible());
    EXPECT_FALSE(results->isVisible());
    EXPECT_TRUE(results->IsEmpty());
    EXPECT_EQ(ReadFile(inputs_path), "earlier ");
    // The table is global and still all zeros, so no refused entry got as far as filling it.
    for (long double f : NormTable.Freq) ASSERT_EQ(f, 0);
  }
}

TEST_F(WorksheetTest, KeyFilterReplacesRefusesAndPasses) {
  QLineEdit* field = RawScore();
  // A typed comma is taken as the decimal point, without a warning.
  QTest::keyClicks(field, "1,5");
  EXPECT_EQ(field->text(), "1.5");
  EXPECT_TRUE(ui.shown.empty());

  QTest::keyClick(field, Qt::Key_A);
  EXPECT_EQ(field->text(), "1.5");
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_EQ(ui.Shown(), std::vector<std::string>{"warning: INPUT ERROR\r\rEnter numeric data only."});

  // The clipboard holds digits alone, so it is the paste key that gets refused and not what it
  // would paste.
  QApplication::clipboard()->setText("99");
  QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "1.5");  // dropped before the field could paste
  EXPECT_EQ(ui.beeps, 2);

  ui.shown.clear();
  // Editing keys pass the filter: Delete at the start turns "1.5" into ".5", Backspace at the end
  // leaves ".", and the beep count stays at 2.
  QTest::keyClick(field, Qt::Key_Home);
  QTest::keyClick(field, Qt::Key_Delete);
  EXPECT_EQ(field->text(), ".5");
  QTest::keyClick(field, Qt::Key_End);
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text(), ".");
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(ui.beeps, 2);
}

TEST_F(WorksheetTest, SeventhCharacterIsCutWithOneWarningAtItsRelease) {
  QTest::keyClicks(RawScore(), "123456");
  EXPECT_TRUE(ui.shown.empty());
  // Press and release are sent apart, to look at the field between them.
  QTest::keyPress(RawScore(), Qt::Key_7);
  EXPECT_EQ(RawScore()->text(), "1234567");  // the limit acts at the release
  // A held key repeats; its auto-repeat releases do not count.
  QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_7, Qt::NoModifier, "7", true);
  // The last argument of the event marks it as an auto-repeat, which is how the field tells it
  // from a real release.
  QApplication::sendEvent(RawScore(), &repeat);
  EXPECT_TRUE(ui.shown.empty());
  QTest::keyRelease(RawScore(), Qt::Key_7);
  EXPECT_EQ(RawScore()->text(), "123456");
  // The shortened text is left highlighted, so the next key typed replaces it.
  EXPECT_EQ(RawScore()->selectedText(), "123456");
  EXPECT_EQ(ui.Shown(), std::vector<std::string>{"warning: Maximum length of input is 6 characters."});
  EXPECT_EQ(ui.beeps, 1);
}

// Characters are counted, not UTF-16 units: an emoji is one character in two units. Four digits
// and three emoji make seven characters, so one emoji goes, and the six that stay take 4 + 2 * 2 =
// 8 units.
TEST_F(WorksheetTest, TheLengthLimitCountsCharactersAndNeverHalvesOne) {
  struct Case {
    const char* pasted;
    const char* kept;
    bool warned;
  };
  const Case cases[] = {
      {"12345\U0001F600", "12345\U0001F600", false},  // six characters, seven UTF-16 units
      {"123456\U0001F600", "123456", true},
      {"1234\U0001F600\U0001F600\U0001F600", "1234\U0001F600\U0001F600", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    RawScore()->clear();
    ui.shown.clear();
    // insert sends no key event and so passes by the key filter; the release sent next is what
    // makes the limit act.
    RawScore()->insert(QString::fromUtf8(c.pasted));
    QTest::keyRelease(RawScore(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(RawScore()->text().toStdString(), c.kept);
    EXPECT_EQ(ui.Shown().size(), c.warned ? 1u : 0u);
  }
}

TEST_F(WorksheetTest, ComputeWritesTheInputsFileAndShowsTheReport) {
  ComputeFor("Age_group_2", "Gender_Group_1", "17");
  // The file holds the entry as typed, followed by spaces.
  EXPECT_EQ(ReadFile(inputs_path), "17        ");
  EXPECT_FALSE(worksheet->isVisible());
  EXPECT_TRUE(results->isVisible());
  EXPECT_EQ(results->windowTitle().toStdString(), "Results viewer: " + ProgramTitle);
  EXPECT_EQ(Lines(results->ResultsText()), ExpectedReport(1, 2, 17, true));
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(WorksheetTest, FractionIsTruncatedAndKeptAsTypedInTheFile) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12.7");
  EXPECT_EQ(ReadFile(inputs_path), "12.7        ");
  // 12.7 is reported as 12, not rounded to 13; the file keeps the fraction.
  EXPECT_EQ(Lines(results->ResultsText()), ExpectedReport(0, 0, 12, true));
}

TEST_F(WorksheetTest, ReportsAccumulateClearResultsStartsAfresh) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  ReturnToWorksheet();
  ComputeFor("Age_group_1", "Gender_Group_1", "19");
  std::vector<std::string> expected = ExpectedReport(0, 0, 12, true);
  // The box already holds a report, so this one is expected in its follow-on form; after Clear
  // Results the same entries give the first form again.
  const std::vector<std::string> second = ExpectedReport(1, 1, 19, false);
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(Lines(results->ResultsText()), expected);

  Click("cmdClearResults");
  EXPECT_TRUE(results->IsEmpty());
  ReturnToWorksheet();
  ComputeFor("Age_group_1", "Gender_Group_1", "19");
  EXPECT_EQ(Lines(results->ResultsText()), ExpectedReport(1, 1, 19, true));
}

TEST_F(WorksheetTest, ReturnKeepsTheEntriesAndTheFocus) {
  Notes()->setPlainText("seen at the clinic");
  ComputeFor("Age_group_1", "Gender_Group_0", "9");
  ReturnToWorksheet();
  EXPECT_TRUE(worksheet->isVisible());
  EXPECT_FALSE(results->isVisible());
  EXPECT_EQ(RawScore()->text(), "9");
  EXPECT_TRUE(W<QRadioButton>("Age_group_1")->isChecked());
  EXPECT_TRUE(W<QRadioButton>("Gender_Group_0")->isChecked());
  EXPECT_EQ(Notes()->toPlainText(), "seen at the clinic");
  // Compute had the focus when the worksheet was hidden, and coming back must not move it to the
  // score field.
  EXPECT_EQ(worksheet->focusWidget(), W<QPushButton>("cmdCompute"));
}

TEST_F(WorksheetTest, NotesBecomeTheNotesBlock) {
  // The line feed at the end closes the second line and must not add an empty third one to the
  // notes.
  Notes()->setPlainText("first line\nsecond line\n");
  ComputeFor("Age_group_0", "Gender_Group_1", "5");
  EXPECT_EQ(Lines(results->ResultsText()),
            ExpectedReport(1, 0, 5, true, {"first line", "second line"}));
}

TEST_F(WorksheetTest, LongNoteLinesCountAsTheBoxWrapsThem) {
  const QString words = QString("word ").repeated(40).trimmed();  // wider than the box
  Notes()->setPlainText(words);
  const QStringList lines = worksheet->NotesLines();
  EXPECT_GT(lines.size(), 1);
  // Joined with nothing between them the lines give the text again, so the space at a wrap stays
  // at the end of its line.
  EXPECT_EQ(lines.join(QString()), words);
}

// The box's lines as the report takes them are the page's too: 89 characters wide, from the text
// alone (the page's test holds its saved file to the same three lines).
TEST_F(WorksheetTest, ANoteIsWrappedAsThePageWrapsIt) {
  QStringList words;
  // Words of nine characters, "word00001" to "word00025". Nine of them with eight spaces make 9 *
  // 9 + 8 = 89, just the width; the space after them does not count against it. That gives lines
  // of 9, 9 and 7 words.
  for (int n = 1; n <= 25; ++n) words << QString("word%1").arg(n, 5, 10, QChar('0'));
  Notes()->setPlainText(words.join(' ') + ".");
  EXPECT_EQ(worksheet->NotesLines(), (QStringList{words.mid(0, 9).join(' ') + " ", words.mid(9, 9).join(' ') + " ",
                                                   words.mid(18).join(' ') + "."}));
}

TEST_F(WorksheetTest, NotesKeepAtMost250Characters) {
  Notes()->setFocus();
  Notes()->setPlainText(QString(249, 'x'));
  Notes()->moveCursor(QTextCursor::End);
  // The y is the 250th character and goes in; the z would be the 251st and is refused.
  QTest::keyClicks(Notes(), "yz");
  EXPECT_EQ(Notes()->toPlainText(), QString(249, 'x') + "y");
}

TEST_F(WorksheetTest, NotesLimitCountsCharactersAndNeverSplitsOne) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two UTF-16 units
  struct Case {
    QString pasted;
    QString kept;  // what stays after the 249 x
  };
  const Case cases[] = {
      {emoji, emoji},               // the 250th character is an emoji: it stays whole
      {emoji + "z", emoji},         // the excess is the z
      {"z" + emoji, "z"},           // the excess is the whole emoji, not half of it
      {emoji + emoji, emoji},
  };
  for (const Case& c : cases) {
    Notes()->setFocus();
    Notes()->setPlainText(QString(249, 'x'));
    Notes()->moveCursor(QTextCursor::End);
    // Inserted as a paste would be, in one piece: the limit has to trim the excess from the end
    // and keep the part that fits. With a whole emoji the box holds 250 characters in 251 UTF-16
    // units.
    Notes()->insertPlainText(c.pasted);
    EXPECT_EQ(Notes()->toPlainText(), QString(249, 'x') + c.kept) << c.pasted.toStdString();
  }
}

TEST_F(WorksheetTest, NotesBoxGrowsOnEnterAndShrinksOnLeaving) {
  Notes()->setFocus();
  QTest::keyClicks(Notes(), "one line");
  EXPECT_EQ(Notes()->height(), 25);
  QTest::keyClick(Notes(), Qt::Key_Return);
  // Enter makes a second line, and the box grows from 25 to 70 to show it; typing within one line
  // leaves the height alone.
  EXPECT_EQ(Notes()->height(), 70);
  QTest::keyClicks(Notes(), "two");
  RawScore()->setFocus();
  // Leaving folds the box whatever it holds; the focus coming back opens it again because of the
  // number of lines.
  EXPECT_EQ(Notes()->height(), 25);
  Notes()->setFocus();
  EXPECT_EQ(Notes()->height(), 70);  // holds two lines now
}

// Switching windows also takes the focus from the box, but Qt gives another reason for it than for
// a move to another field. Folding the box then would hide the line being typed.
TEST_F(WorksheetTest, NotesBoxKeepsItsHeightWhileAnotherWindowIsActive) {
  Notes()->setFocus();
  QTest::keyClicks(Notes(), "one line");
  QTest::keyClick(Notes(), Qt::Key_Return);
  QTest::keyClicks(Notes(), "tw");  // a second line half typed
  ASSERT_EQ(Notes()->height(), 70);
  QWidget other;
  other.show();
  other.activateWindow();
  // Activation comes from the window system with a delay; without waiting, the height would be
  // checked before the box lost the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_EQ(Notes()->height(), 70);
  worksheet->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(worksheet.get()));
  EXPECT_EQ(Notes()->height(), 70);
  EXPECT_EQ(worksheet->focusWidget(), Notes());
}

TEST_F(WorksheetTest, RestoringTheWindowLeavesTheFocusWhereItWas) {
  Notes()->setFocus();
  ASSERT_EQ(worksheet->focusWidget(), Notes());
  QShowEvent restored;  // what the window system sends when a minimised window comes back
  // Qt marks events from the window system as spontaneous, and this mark is all that sets the
  // first show event apart from the second one below.
  QSpontaneKeyEvent::setSpontaneous(&restored);
  qApp->notify(worksheet.get(), &restored);  // sendEvent would clear the spontaneous mark
  EXPECT_EQ(worksheet->focusWidget(), Notes());
  QShowEvent by_program;  // Return to Worksheet shows it from the program: the focus moves
  QApplication::sendEvent(worksheet.get(), &by_program);
  EXPECT_EQ(worksheet->focusWidget(), RawScore());
}

TEST_F(WorksheetTest, ClearDataEmptiesTheEntriesAndDeletesTheFile) {
  ComputeFor("Age_group_2", "Gender_Group_0", "20");
  // Clear Data is a button of the worksheet, so that window has to be back first.
  ReturnToWorksheet();
  Notes()->setPlainText("note");
  // Makes sure there is a file to delete, or its absence below would prove nothing.
  ASSERT_FALSE(ReadFile(inputs_path).empty());
  Click("btnclearData");
  EXPECT_FALSE(std::filesystem::exists(inputs_path));
  EXPECT_TRUE(RawScore()->text().isEmpty());
  EXPECT_TRUE(Notes()->toPlainText().isEmpty());
  EXPECT_EQ(worksheet->focusWidget(), RawScore());
  // The entries go, but the choice of age group and the reports already in the results window
  // stay.
  EXPECT_TRUE(W<QRadioButton>("Age_group_2")->isChecked());
  EXPECT_FALSE(results->IsEmpty());
}

TEST_F(WorksheetTest, ExitAnsweredNoChangesNothing) {
  RawScore()->setText("12");
  // Set before the click, since the question is asked and answered while the click is handled.
  ui.confirm_answer = false;
  Click("ExitBtn");
  EXPECT_EQ(ui.Shown(), std::vector<std::string>{"confirm: Exit from program?"});
  EXPECT_TRUE(worksheet->isVisible());
  EXPECT_EQ(RawScore()->text(), "12");
}

// Does without the fixture because the bad path must exist before the worksheet is built. Each
// case gets its own platform, folder and window; the platform is declared first and so outlives
// the window that refers to it.
TEST(WorksheetStart, UnreadableInputsFileIsReportedAndTheWorksheetStillOpens) {
  struct Case {
    const char* what;
    // Puts something that is not a plain file at the path it is given.
    std::function<void(const std::string&)> make;
    const char* reason;
  };
  const Case cases[] = {
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       "Is a directory"},
      // Opening a FIFO for reading would wait for a writer: the start must not.
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform ui;
    ScratchDir dir;
    // Has to come before the constructor below, which is given this path.
    c.make(dir / "voks_score.txt");
    TfrmTemplate worksheet(ui, dir / "voks_score.txt");
    worksheet.show();
    // One message in all, counted after show(), so neither the constructor nor the showing may
    // report it a second time.
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].kind, "error");
    EXPECT_NE(ui.shown[0].text.find(c.reason), std::string::npos) << ui.shown[0].text;
    EXPECT_TRUE(worksheet.isVisible());
    EXPECT_TRUE(worksheet.RawScoreField()->isVisible());
    EXPECT_FALSE(worksheet.findChild<QLineEdit*>("txtinput8")->isVisible());
  }
}

// A file left by an earlier session must not fill the score field, raise a message or be changed
// by the start.
TEST_F(WorksheetTest, AStartWithAnInputsFileLooksTheSame) {
  WriteFile(inputs_path, "17        ");
  TfrmTemplate again(ui, inputs_path);
  again.show();
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(again.RawScoreField()->text().isEmpty());
  EXPECT_EQ(ReadFile(inputs_path), "17        ");
}

TEST_F(WorksheetTest, UnwritableInputsFolderStopsComputeWithTheErrorBox) {
  // The mount covers the fixture's folder, so the inputs file is written after it and before the
  // switch to read-only.
  TmpfsMount mount(dir.path().string(), "size=64k");
  if (!mount.mounted()) GTEST_SKIP() << "needs root to mount a read-only tmpfs";
  WriteFile(inputs_path, "old ");
  ASSERT_TRUE(mount.MakeReadOnly());
  // Valid entries, so what stops Compute is the write of the inputs file. It comes before the
  // results: no report is shown and the norm table is still zero.
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, "error");
  EXPECT_NE(ui.shown[0].text.find("Read-only file system"), std::string::npos) << ui.shown[0].text;
  EXPECT_TRUE(worksheet->isVisible());
  EXPECT_FALSE(results->isVisible());
  EXPECT_TRUE(results->IsEmpty());
  for (long double f : NormTable.Freq) ASSERT_EQ(f, 0);
}

}  // namespace
}  // namespace quillon::testing
