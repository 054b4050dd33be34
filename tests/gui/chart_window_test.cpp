// The chart of the last case, read back from its pixels: the marked bar is the case's score, every
// bar's height is its count to scale, the band spans the interval on the percentile scale.
#include <QImage>
#include <QMenu>

#include "engine/norm_tables.h"
#include "engine/report.h"
#include "gui/gui_fixture.h"
#include "results/chart_window.h"

namespace quillon::testing {
namespace {

using ChartTest = WindowsTest;

// Searches every action below the window by object name, however deeply its menu is nested; the
// result is null when none bears the name.
QAction* ShowLastCase(TfrmTemplateResults* results) {
  for (QAction* a : results->findChildren<QAction*>())
    if (a->objectName() == QLatin1String("mnuShowLastCase")) return a;
  return nullptr;
}

// The first row, from the top of the plot area down, whose pixel in column x is not white.
int FirstInkRow(const QImage& image, int x, int from, int to) {
  // Both ends are included. A column with no ink gives to + 1; with to = base - 1 that is base
  // itself, so the caller's base minus row comes out as height 0.
  for (int y = from; y <= to; ++y)
    if (image.pixel(x, y) != qRgb(255, 255, 255)) return y;
  return to + 1;
}

TEST_F(ChartTest, BarsMarkAndBandReadBackFromThePixels) {
  struct Case {
    const char* age;
    const char* gender;
    const char* score;
    int gender_index, age_index, raw;
  };
  // The strings drive the windows and the indexes drive the engine, so both halves of a row must
  // name the same case: Age_group_1 goes with age_index 1, "12" with raw 12.
  const Case cases[] = {{"Age_group_1", "Gender_Group_1", "12", 1, 1, 12},
                        {"Age_group_2", "Gender_Group_1", "5", 1, 2, 5},
                        {"Age_group_0", "Gender_Group_0", "25", 0, 0, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    ComputeFor(c.age, c.gender, c.score);
    ASSERT_TRUE(ShowLastCase(results.get())->isEnabled());
    results->mnuShowLastCaseClick();
    TfrmChart* chart = results->ChartWindow();
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    // Format_RGB32 gives each pixel an alpha of 0xFF, which is why the colour constants are
    // compared with 0xFF000000 or-ed in.
    const QImage image = chart->View()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The geometry is computed from the grabbed image's own size, so its coordinates are this
    // image's pixels.
    const ChartGeometry l = ChartGeometryFor(image.width(), image.height());

    TNormTable table;
    LoadNormTable(c.gender_index, c.age_index, table);
    // The tallest bar sets the scale: it fills the whole plot height and the others are measured
    // against it.
    double largest = 0;
    for (int s = 5; s <= 25; ++s) largest = std::max(largest, static_cast<double>(table.Freq[s]));
    const int top = static_cast<int>(l.bars.top), base = static_cast<int>(l.bars.bottom());
    for (int s = 5; s <= 25; ++s) {
      // The middle of the bar, away from its edges and from the gaps between bars.
      const int x = static_cast<int>(l.BarLeft(s) + l.BarWidth() / 2);
      // With base 200 and the first ink at row 150, rows 150 to 199 are inked and the height is
      // 50.
      const int height = base - FirstInkRow(image, x, top, base - 1);
      const double expected = static_cast<double>(table.Freq[s]) / largest * l.bars.height;
      EXPECT_NEAR(height, expected, 1.0) << "score " << s;
      // Three rows above the base lies inside a bar only if the bar is tall enough. Scores with a
      // count under 4 are left out, since their bars may not reach that row.
      const QRgb fill = image.pixel(x, base - 3);
      if (table.Freq[s] >= 4) {
        // Compares two truths, so it fails both when the case's bar is unmarked and when another
        // bar is marked.
        EXPECT_EQ(fill == (0xFF000000u | kMarkedBarColour), s == c.raw) << "score " << s;
      }
    }
    // The band on the percentile scale: its colour from the lower to the upper bound.
    const ScoredCase scored = ScoreCase({*GenderFromIndex(c.gender_index), *AgeBandFromIndex(c.age_index)},
                                        c.raw, IntervalLevel::k95);
    const int y = static_cast<int>(l.scale.top) + 2;  // above the point
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == (0xFF000000u | kBandColour)) {
        if (first < 0) first = x;
        // Ends up as the last column in the band's colour, itself included; the band's right edge
        // is therefore last + 1 below.
        last = x;
      }
    ASSERT_GE(first, 0) << "no band";
    // The bounds are fractions and the scale is in percent, hence the factor of 100: a lower bound
    // of 0.25 belongs at X(25).
    EXPECT_NEAR(first, l.X(static_cast<double>(scored.lower * 100)), 1.0);
    EXPECT_NEAR(last + 1, l.X(static_cast<double>(scored.upper * 100)), 1.0);
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test.
    EXPECT_EQ(chart->View()->data().title.rfind(c.gender_index ? "Males aged " : "Females aged ", 0), 0u);
    ReturnToWorksheet();
    EXPECT_FALSE(chart->isVisible()) << "closed with the results window";
  }
  // The last row was gender 0, age 0. The closed chart still holds that case's data.
  EXPECT_EQ(results->ChartWindow()->View()->data().title, "Females aged 16 to 34, N = 1,391");
}

// At the ends of each cell's scale the band is narrow and close to the picture's edge: its numbers
// must still show whole and equal the report's, and its ends must show beside the point.
TEST(ChartExtremes, NumbersInsideThePictureAndTheBandVisible) {
  const QSize size = TfrmChart::kChartSize;
  QFont font = QApplication::font();
  // The same 13 pixels the test program's main sets as the application font; the text widths below
  // are measured with it.
  font.setPixelSize(13);
  // Two genders, three age bands and both ends of the score scale: twelve pictures.
  for (int g = 0; g < 2; ++g)
    for (int a = 0; a < 3; ++a)
      for (const int score : {5, 25}) {
        const ScoredCase scored = ScoreCase({*GenderFromIndex(g), *AgeBandFromIndex(a)}, score, IntervalLevel::k95);
        const ChartData d = ChartDataFor(scored);
        SCOPED_TRACE(d.title + ", score " + std::to_string(score));
        QImage image(size, QImage::Format_RGB32);
        {
          // The painter lives in its own block so that it has finished with the image before the
          // pixels are read.
          QPainter p(&image);
          DrawChart(p, size, d);
        }
        // Laid out for the same image that was painted, so that text is measured for the same
        // device.
        const ChartPicture picture = ChartPictureFor(size, d, &image);
        const QFontMetricsF metrics(font, &image);
        for (const auto& [box, text] : {std::pair{picture.lower_label, d.lower_text},
                                        std::pair{picture.upper_label, d.upper_text},
                                        std::pair{picture.pr_label, d.pr_text}}) {
          EXPECT_GE(box.left, 0) << text;
          EXPECT_LE(box.right(), size.width()) << text;
          EXPECT_GE(box.width, metrics.horizontalAdvance(QString::fromStdString(text))) << text;
        }
        // The numbers are the report's own.
        const std::string line = FormatResultLine(score, scored.pr, scored.lower * 100, scored.upper * 100);
        // The spaces on both sides demand a whole number: "1.2" is not found inside "11.2".
        for (const std::string& text : {d.pr_text, d.lower_text, d.upper_text})
          EXPECT_NE(line.find(" " + text + " "), std::string::npos) << text << " in " << line;
        // Both ends of the band stand out above the band and the point.
        const ChartGeometry l = ChartGeometryFor(size.width(), size.height());
        const int above = static_cast<int>(l.scale.top) - 2;
        // The outermost pixel columns the band touches. A lower end at 40.3 is looked for in
        // column 40; an upper end at 60.2 gives 61 - 1 = 60, and one at exactly 60 gives 59.
        for (const double x : {std::floor(l.X(d.lower)), std::ceil(l.X(d.upper)) - 1})
          EXPECT_EQ(image.pixel(static_cast<int>(x), above), qRgb(0, 0, 0)) << "end at x = " << x;
      }
}

TEST_F(ChartTest, TheMenuItemFollowsComputeAndClearResults) {
  QAction* item = ShowLastCase(results.get());
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->isEnabled());
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  EXPECT_TRUE(item->isEnabled());
  Click("cmdClearResults");
  EXPECT_FALSE(item->isEnabled());
  // The next Compute is pressed on the worksheet, so the test goes back there first.
  ReturnToWorksheet();
  ComputeFor("Age_group_0", "Gender_Group_0", "13");
  EXPECT_TRUE(item->isEnabled());
}

TEST_F(ChartTest, SavesGoThroughTheSafeWriter) {
  ComputeFor("Age_group_1", "Gender_Group_1", "12");
  results->mnuShowLastCaseClick();
  TfrmChart* chart = results->ChartWindow();
  // The fake hands out answers in the order queued, so the PNG name must come before the PDF name,
  // like the clicks below.
  ui.save_answers.push_back(dir / "chart.png");
  ui.save_answers.push_back(dir / "chart.pdf");
  chart->cmdSavePngClick();
  chart->cmdSavePdfClick();
  // A PNG file starts with one non-text byte, then the letters "PNG".
  EXPECT_EQ(ReadFile(dir / "chart.png").substr(1, 3), "PNG");
  EXPECT_EQ(ReadFile(dir / "chart.pdf").rfind("%PDF-", 0), 0u);
  QImage saved;
  // Decoding the file shows that it is a usable image, beyond its signature.
  ASSERT_TRUE(saved.load(QString::fromStdString(dir / "chart.png")));
  EXPECT_EQ(saved.size(), TfrmChart::kChartSize);

  for (const std::string how : {"read-only", "full"}) {
    ScratchDir folder;
    // Declared after the folder and so destroyed before it: the tmpfs is unmounted before the
    // folder is removed.
    TmpfsMount mount(folder.path().string(), "size=64k");
    if (!mount.mounted()) GTEST_SKIP() << "needs root to mount a tmpfs";
    // Written before the remount, after which nothing could be written.
    for (const char* name : {"chart.png", "chart.pdf"}) WriteFile(folder / name, "earlier");
    if (how == "read-only") {
      ASSERT_TRUE(mount.MakeReadOnly());
    } else {
      // With 4 KiB pages the two small files already hold 8 of the 64 KiB, so the filler cannot
      // fit whole and takes all that is left. WriteFile does not report the short write.
      WriteFile(folder / "filler", std::string(62 * 1024, 'x'));
    }
    for (const char* name : {"chart.png", "chart.pdf"}) {
      // Forgets the boxes of the previous save, so that the count of one below is for this save
      // alone.
      ui.shown.clear();
      ui.save_answers.push_back(folder / name);
      const bool png = std::string(name) == "chart.png";
      // Queued, the save runs from the event loop inside processEvents, as a real click would, and
      // not directly from the test body.
      QMetaObject::invokeMethod(chart, [chart, png] { png ? chart->cmdSavePngClick() : chart->cmdSavePdfClick(); },
                                Qt::QueuedConnection);
      QApplication::processEvents();
      ASSERT_EQ(ui.shown.size(), 1u) << how << " " << name;
      EXPECT_EQ(ui.shown[0].kind, "error");
      // A failed save must leave the earlier file byte for byte as it was.
      EXPECT_EQ(ReadFile(folder / name), "earlier") << how << " " << name;
    }
  }
}

}  // namespace
}  // namespace quillon::testing
