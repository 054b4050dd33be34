// The case sheet as other programs read it: the checked-in sheets of three cases made again
// byte for byte, and the files checked by qpdf and poppler (pdfinfo, pdftotext, pdffonts,
// pdftoppm), which share no code with the writer.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sheet/case_sheet.h"
#include "sheet/chart_layout.h"
#include "sheet_cases.h"
#include "study/quillon_study.h"

namespace {

namespace fs = std::filesystem;
using quillon::sheet_cases::SheetCase;

// Reads a whole file as raw bytes. A file that cannot be opened gives an empty string and no
// error, so a caller must check for emptiness before comparing.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A command's standard output and exit status.
std::pair<std::string, int> Shell(const std::string& command) {
  // Only standard output is caught here; a command's error output goes where the test's own goes
  // unless the command redirects it.
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // An exit status lies between 0 and 255, so -1 cannot be mistaken for one and a check for 0
  // fails.
  if (!pipe) return {"", -1};
  std::array<char, 4096> buffer;
  // Appends by the count read and not up to a zero byte, because a rendering comes through this
  // pipe as binary data. The loop ends when fread gives 0.
  for (std::size_t got; (got = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), got);
  const int status = pclose(pipe);
  return {out, WEXITSTATUS(status)};
}

// The value borrows the pointer, so the text must outlive every call that gets the value. The size
// counts bytes without the closing zero, and the fields not set here stay zero.
QuillonValue Text(const char* text) {
  QuillonValue v{};
  v.kind = QUILLON_TEXT;
  v.text = text;
  v.text_size = std::string(text).size();
  return v;
}
QuillonValue Number(double n) {
  QuillonValue v{};
  v.kind = QUILLON_NUMBER;
  v.number = n;
  return v;
}

// What one run gave, copied out of it. Either bytes or problem is filled for the sheet; report
// stays empty if the report could not be made.
struct Made {
  std::string bytes, problem, report;
};

// Takes one case through the C interface in the order options, check, fields, sheet, on a run of
// its own, so no state passes between calls. The notes are a parameter of their own so that a test
// can pair a case with other notes than c.notes.
Made MakeSheet(const SheetCase& c, const std::vector<std::string>& notes, int paper = QUILLON_PAPER_A4) {
  QuillonRun* run = quillon_run_new(QUILLON_WORDS_COMMAND_LINE);
  if (c.summary) quillon_run_option(run, "summary", "1");
  quillon_run_check(run);
  QuillonValue fields[QUILLON_FIELD_COUNT] = {};
  fields[QUILLON_GENDER] = Text(c.gender);
  fields[QUILLON_AGE_BAND] = Text(c.age_band);
  fields[QUILLON_RAW_SCORE] = Number(c.raw_score);
  fields[QUILLON_LEVEL] = Number(c.level);
  std::vector<const char*> lines;
  // These pointers borrow from the caller's strings, which stay unchanged until both the report
  // and the sheet are made.
  for (const std::string& n : notes) lines.push_back(n.c_str());
  const QuillonSheetTime time{quillon::sheet_cases::kYear, quillon::sheet_cases::kMonth, quillon::sheet_cases::kDay,
                              quillon::sheet_cases::kHour, quillon::sheet_cases::kMinute};
  Made made;
  std::size_t size = 0;
  // The report comes from the same run, fields and notes as the sheet, so its lines can be looked
  // for in the sheet's text.
  if (const char* r = quillon_run_report(run, fields, lines.data(), lines.size(), &size)) made.report.assign(r, size);
  // The problem is asked for only after a null result. Bytes and problem are both copied before
  // the run is freed below.
  if (const char* b = quillon_run_case_sheet(run, fields, lines.data(), lines.size(), paper, &time, &size))
    made.bytes.assign(b, size);
  else
    made.problem = quillon_run_problem(run);
  quillon_run_free(run);
  return made;
}

fs::path Expected(const SheetCase& c) { return fs::path(QUILLON_SHEET_EXPECTED) / c.file; }

// The process id in the name keeps test processes running side by side from overwriting each
// other's files. The stream is a temporary, so the file is flushed and closed before the path is
// returned and another program opens it. Removing the file is left to the caller.
fs::path Scratch(const std::string& name, const std::string& bytes) {
  const fs::path path = fs::temp_directory_path() / ("quillon-sheet-" + std::to_string(::getpid()) + "-" + name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Evens out the padding that the poppler tools put between columns, so that texts can be compared:
// "Pages:      1 \n" becomes "Pages: 1\n". Line breaks are all kept, and tabs are not touched.
std::string Collapsed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
    // One pop is enough, since the line above never lets two spaces stand in a row.
    if (c == '\n' && !out.empty() && out.back() == ' ') out.pop_back();
    out += c;
  }
  return out;
}

TEST(CaseSheet, TheCheckedInSheetsAreMadeAgainByteForByte) {
  for (const SheetCase& c : quillon::sheet_cases::Cases()) {
    SCOPED_TRACE(c.file);
    const Made made = MakeSheet(c, c.notes);
    ASSERT_EQ(made.problem, "");
    const std::string expected = Slurp(Expected(c));
    // A missing expected file reads as empty; stopping here tells that apart from a sheet that
    // differs.
    ASSERT_FALSE(expected.empty());
    // On a mismatch the new sheet stays in the temporary folder, where it can be opened beside the
    // expected one.
    if (made.bytes != expected) Scratch(std::string("made-") + c.file, made.bytes);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both PDFs, binary data included,
    // into the log.
    EXPECT_TRUE(made.bytes == expected) << "the sheet differs from " << Expected(c);
    // The same inputs give the same bytes again.
    EXPECT_TRUE(MakeSheet(c, c.notes).bytes == made.bytes);
  }
}

// Reads the checked-in files, not fresh ones, yet compares them with the running library's version
// and report. A change of version therefore fails here until the expected sheets are written
// again.
TEST(CaseSheet, OtherProgramsReadTheHeadingTheReportAndOnePageOfA4) {
  for (const SheetCase& c : quillon::sheet_cases::Cases()) {
    SCOPED_TRACE(c.file);
    const std::string path = Expected(c).string();
    // qpdf also exits with a status other than 0 for mere warnings, so the file has to pass
    // without any.
    EXPECT_EQ(Shell("qpdf --check '" + path + "' >/dev/null 2>&1").second, 0);
    const std::string info = Collapsed(Shell("pdfinfo '" + path + "'").first);
    // The line breaks on both sides pin the whole line; without the last one "Pages: 1" would also
    // match 12 pages.
    EXPECT_NE(info.find("\nPages: 1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nPage size: 595.28 x 841.89 pts (A4)\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nProducer: Quillon " + std::string(quillon_version()) + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nJavaScript: no\n"), std::string::npos) << info;
    // With -layout, pdftotext keeps what stands side by side on one line, which the search for
    // whole report lines below relies on.
    const std::string text = Collapsed(Shell("pdftotext -layout '" + path + "' -").first);
    EXPECT_NE(text.find("Quillon " + std::string(quillon_version())), std::string::npos);
    EXPECT_NE(text.find("Computed 2026-12-30 23:50"), std::string::npos);
    const Made made = MakeSheet(c, c.notes);
    std::istringstream report(made.report);
    int lines = 0;
    for (std::string line; std::getline(report, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // The added line break lets Collapsed trim blanks at the line's end and makes the match
      // reach to the end of the sheet's line. A blank line shrinks to that one character and is
      // skipped below.
      line = Collapsed(line + "\n");
      if (line.size() <= 1) continue;
      ++lines;
      EXPECT_NE(text.find(line), std::string::npos) << "report line missing: " << line;
    }
    // Without a least count, an empty report would pass, as the loop would have nothing to look
    // for.
    EXPECT_GT(lines, 12);
    for (const std::string& note : c.notes) EXPECT_NE(text.find(note), std::string::npos) << note;
    // Latin text, umlauts included, needs no font file.
    const std::string fonts = Shell("pdffonts '" + path + "'").first;
    // The space after each name ends it, so "Helvetica " is not satisfied by Helvetica-Bold.
    for (const char* name : {"Helvetica ", "Helvetica-Bold ", "Courier "})
      EXPECT_NE(fonts.find(name), std::string::npos) << fonts;
    // pdffonts prints yes or no for embedded, subset and Unicode map, so a yes in any of these
    // columns fails.
    EXPECT_EQ(fonts.find(" yes "), std::string::npos) << "an embedded font:\n" << fonts;
  }
}

TEST(CaseSheet, ANoteInHebrewOrChineseEmbedsSubsetsAndReadsBack) {
  const SheetCase& c = quillon::sheet_cases::NonLatinCase();
  const Made made = MakeSheet(c, c.notes);
  ASSERT_EQ(made.problem, "");
  EXPECT_TRUE(made.bytes == Slurp(Expected(c))) << "the sheet differs from " << Expected(c);
  const fs::path path = Scratch("non-latin.pdf", made.bytes);
  EXPECT_EQ(Shell("qpdf --check '" + path.string() + "' >/dev/null 2>&1").second, 0);
  const std::string fonts = Shell("pdffonts '" + path.string() + "'").first;
  // A subset's name carries a tag of six letters and a plus sign before the font's own name, so
  // the plus in the search already asks for a subset.
  for (const char* font : {"+DejaVuSans ", "+DroidSansFallback "}) {
    const std::size_t at = fonts.find(font);
    ASSERT_NE(at, std::string::npos) << fonts;
    // Cuts out this font's line alone, so that the other font's columns cannot satisfy the checks.
    const std::string line = fonts.substr(at, fonts.find('\n', at) - at);
    EXPECT_NE(line.find("CID TrueType"), std::string::npos) << line;
    EXPECT_NE(line.find("yes yes yes"), std::string::npos) << "embedded, a subset, with its characters: " << line;
  }
  const std::string text = Shell("pdftotext '" + path.string() + "' -").first;
  // The Chinese note is looked for whole, the Hebrew one by its first word.
  EXPECT_NE(text.find("\xE7\x97\x85\xE4\xBA\xBA\xE6\x83\x85\xE5\x86\xB5\xE7\xA8\xB3\xE5\xAE\x9A"), std::string::npos) << text;
  EXPECT_NE(text.find("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"), std::string::npos) << text;
  fs::remove(path);
}

TEST(CaseSheet, ACharacterNoFontHasStopsTheSheetAndSaysWhich) {
  // The four bytes are U+10FFFD in UTF-8, valid text that gets as far as the choice of a font. The
  // case itself has no notes, so this one alone can stop the sheet.
  const Made made = MakeSheet(quillon::sheet_cases::Cases()[1], {"plane 16: \xF4\x8F\xBF\xBD"});
  EXPECT_TRUE(made.bytes.empty());
  EXPECT_NE(made.problem.find("no font"), std::string::npos) << made.problem;
  EXPECT_NE(made.problem.find("U+10FFFD"), std::string::npos) << made.problem;
}

TEST(CaseSheet, LetterPaperWhereTheLocaleUsesIt) {
  const Made made = MakeSheet(quillon::sheet_cases::Cases()[1], {}, QUILLON_PAPER_LETTER);
  const fs::path path = Scratch("letter.pdf", made.bytes);
  EXPECT_NE(Shell("pdfinfo '" + path.string() + "'").first.find("612 x 792 pts (letter)"), std::string::npos);
  fs::remove(path);
  // The region decides and not the language: es-MX and fr_CA get Letter, en_GB gets A4. Underscore
  // and hyphen both part the two, an encoding after the dot does no harm, and "C", which names no
  // region, gets A4.
  for (const auto& [locale, paper] : std::vector<std::pair<const char*, int>>{
           {"en_US.UTF-8", QUILLON_PAPER_LETTER}, {"es-MX", QUILLON_PAPER_LETTER}, {"fr_CA", QUILLON_PAPER_LETTER},
           {"en_GB.UTF-8", QUILLON_PAPER_A4}, {"de_DE", QUILLON_PAPER_A4}, {"C", QUILLON_PAPER_A4}, {"", QUILLON_PAPER_A4}})
    EXPECT_EQ(quillon_paper_for_locale(locale), paper) << locale;
}

// A rendering, as red, green and blue bytes a pixel.
struct Image {
  int width = 0, height = 0;
  std::string rgb;
  std::uint32_t At(double x, double y) const {
    // Coordinates are cut to whole pixels and rows follow each other without gaps: in a picture
    // 100 wide, (2.7, 1.2) is byte 3 * (1 * 100 + 2) = 306. Nothing checks the range, so the point
    // must lie inside the picture.
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    // Each byte goes through unsigned char first; where char is signed, 0xFF would otherwise widen
    // to -1 and fill the other channels' bits.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[i])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[i + 1])) << 8 | static_cast<unsigned char>(rgb[i + 2]);
  }
};

Image Render(const fs::path& pdf, int dpi) {
  // Given no output name, pdftoppm writes the picture to standard output: a short text header,
  // then the raw pixels.
  const std::string ppm = Shell("pdftoppm -r " + std::to_string(dpi) + " -singlefile '" + pdf.string() + "'").first;
  Image image;
  std::istringstream in(ppm);
  std::string magic;
  int max = 0;
  in >> magic >> image.width >> image.height >> max;
  // Exactly one whitespace byte parts the header from the pixels. Skipping more could swallow a
  // pixel byte that happens to look like a blank.
  in.get();
  image.rgb = ppm.substr(static_cast<std::size_t>(in.tellg()));
  return image;
}

// Allows each channel to be off by 6 for the renderer's rounding: 0x10 and 0x16 are near, 0x10 and
// 0x17 are not.
bool Near(std::uint32_t a, std::uint32_t b) {
  for (const int shift : {16, 8, 0})
    if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 6) return false;
  return true;
}

quillon::ChartData ChartOf(int score) {
  quillon::ChartData d;
  d.title = "Females aged 35 to 54, N = 2,270";
  // Index 0 is score 5 and index 20 is score 25, so the counts climb from 40 to 240 and the
  // tallest bar is known when a bar's height is worked out.
  for (int s = 0; s < 21; ++s) d.counts[static_cast<std::size_t>(s)] = 40 + 10 * s;
  d.score = score;
  d.pr = 62.5;
  d.lower = 55;
  d.upper = 70;
  d.pr_text = "62.5";
  d.lower_text = "55.0";
  d.upper_text = "70.0";
  return d;
}

TEST(CaseSheet, TheChartsBarsBandAndPointStandWhereTheLayoutSays) {
  // The chart's page at 96 dots an inch: a dot for each of the layout's pixels.
  const quillon::ChartData d = ChartOf(17);
  const fs::path path = Scratch("chart.pdf", quillon::sheet::ChartPdf(d));
  const Image image = Render(path, 96);
  fs::remove(path);
  // Stops before any pixel is read, since the points below are layout pixels and could fall
  // outside a picture of another size.
  ASSERT_EQ(image.width, quillon::kChartWidth);
  ASSERT_EQ(image.height, quillon::kChartHeight);
  const quillon::ChartGeometry g = quillon::ChartGeometryFor(quillon::kChartWidth, quillon::kChartHeight);
  const auto bar_middle = [&](int score) { return g.BarLeft(score) + g.BarWidth() / 2; };
  // Three pixels above the baseline is inside even the shortest bar, so one height serves for
  // every score.
  const double low_bar = g.bars.bottom() - 3;
  EXPECT_TRUE(Near(image.At(bar_middle(17), low_bar), quillon::kMarkedBarColour));
  // Both neighbours of the marked bar and both ends of the scale must keep the plain colour.
  for (const int s : {5, 16, 18, 25}) EXPECT_TRUE(Near(image.At(bar_middle(s), low_bar), quillon::kBarColour)) << s;
  // Above a bar's top, the picture's white.
  const double top_of_5 = g.bars.bottom() - 40.0 / 240 * g.bars.height;
  // Score 5 has 40 of the highest 240, a sixth of the full height. Staying 4 pixels off the edge
  // on either side keeps its smoothing out of the sample.
  EXPECT_TRUE(Near(image.At(bar_middle(5), top_of_5 - 4), quillon::kChartWhite));
  EXPECT_TRUE(Near(image.At(bar_middle(5), top_of_5 + 4), quillon::kBarColour));
  // The band from 55 to 70, the point at 62.5; beside the band's end lines and above and below
  // it, the white (the bounds' numbers stand 5 pixels off its ends).
  EXPECT_TRUE(Near(image.At(g.X(58), g.band_y), quillon::kBandColour));
  EXPECT_TRUE(Near(image.At(g.X(68), g.band_y), quillon::kBandColour));
  EXPECT_TRUE(Near(image.At(g.X(55) - 2.5, g.band_y), quillon::kChartWhite));
  EXPECT_TRUE(Near(image.At(g.X(70) + 2.5, g.band_y), quillon::kChartWhite));
  EXPECT_TRUE(Near(image.At(g.X(58), g.scale.top - 2), quillon::kChartWhite));
  EXPECT_TRUE(Near(image.At(g.X(58), g.scale.bottom() + 2), quillon::kChartWhite));
  EXPECT_TRUE(Near(image.At(g.X(62.5), g.band_y), quillon::kChartBlack));
}

TEST(CaseSheet, OnTheSheetTheChartIsTheLayoutScaledToThePagesWidth) {
  // The marked bar found by its colour gives the chart's scale and place on the page; the band
  // and the point must then stand where the layout puts them.
  const SheetCase& c = quillon::sheet_cases::Cases()[0];
  const Image image = Render(Expected(c), 144);  // 2 dots a point
  // The box starts inside out, so the first match sets all four sides, and right stays -1 if
  // nothing matches.
  int left = image.width, right = -1, top = image.height, bottom = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (Near(image.At(x, y), quillon::kMarkedBarColour)) {
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
  ASSERT_GE(right, 0) << "no marked bar";
  const quillon::ChartGeometry g = quillon::ChartGeometryFor(quillon::kChartWidth, quillon::kChartHeight);
  // The layout's marked bar: one pixel in from its slot on each side, its 2-pixel outline inside
  // that, so that its colour shows 3 pixels in from the slot's sides and 1 above its bottom.
  const double scale = (right - left + 1) / (g.BarWidth() - 6);  // dots per layout pixel
  // 595.28 - 100 = 495.28 points, or 990.56 dots at 2 dots a point. The chart may be narrower than
  // this, down to 60%, but wider only by the 2% left for rounding.
  const double full = 2 * (595.28 - 100) / quillon::kChartWidth;  // the page's width across
  EXPECT_LE(scale, full * 1.02);
  EXPECT_GE(scale, full * 0.6);
  // Solves the layout's own position of the bar for the chart's corner. bottom is the last
  // coloured row, so its lower edge is bottom + 1, which stands 1 layout pixel above the bars'
  // baseline.
  const double origin_x = left - (g.BarLeft(17) + 3) * scale, origin_y = bottom + 1 - (g.bars.bottom() - 1) * scale;
  const auto at = [&](double x, double y) { return image.At(origin_x + x * scale, origin_y + y * scale); };
  // Case 1: female 35-54, score 17 at 95%: PR 76, interval 74.1 to 78.8.
  EXPECT_TRUE(Near(at(g.X(76), g.band_y), quillon::kChartBlack));
  // Half a percentile rank inside each bound, and 6 pixels off the band's middle, once below and
  // once above.
  EXPECT_TRUE(Near(at(g.X(74.6), g.band_y + 6), quillon::kBandColour));
  EXPECT_TRUE(Near(at(g.X(78.3), g.band_y - 6), quillon::kBandColour));
  EXPECT_TRUE(Near(at(g.X(74.1) - 2.5, g.band_y), quillon::kChartWhite));
  EXPECT_TRUE(Near(at(g.X(78.8) + 2.5, g.band_y), quillon::kChartWhite));
  EXPECT_TRUE(Near(at(g.BarLeft(12) + g.BarWidth() / 2, g.bars.bottom() - 3), quillon::kBarColour));
}

}  // namespace
