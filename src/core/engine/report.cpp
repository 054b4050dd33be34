/*
 * Turns a filled ReportInputs into a vector of text lines, in a fixed order: separator if needed,
 * heading and citation, patient settings, notes, summary statistics, result block and a closing
 * remark for high scores. Nothing is scored here; the only arithmetic is scaling the interval
 * bounds to percentages. Columns are held by literal blanks around padded numbers, so a change to
 * a field width must be matched in the heading lines.
 */
#include "engine/report.h"

#include "engine/paper_reference.h"
#include "text/number_format.h"

namespace quillon {
namespace {

const std::string kRule = " " + std::string(100, '_');

// Fixed texts as published with the norms. The SD of "Females aged 35 to 54" reads 5.95 although
// the frequency table gives 5.94; the published figure stands, as the report quotes it.
const char* const kCellSummary[2][3] = {
    {" Females aged 16 to 34  :    1,391       12.89         12         5.73     5-25           -",
     " Females aged 35 to 54  :    2,270       12.18         11         5.95     5-25           -",
     " Females aged 55 & above:    2,432       10.96         10         5.65     5-25           -"},
    {" Males aged 16 to 34  :      1,069       10.39          9         5.05     5-25           -",
     " Males aged 35 to 54  :      1,743        9.95          8         5.15     5-25           -",
     " Males aged 55 & above:      2,085        8.35          7         4.35     5-25           -"},
};

const char* const kAgeBandText[3] = {"16-34 years", "35-54 years", "55 +  years"};

}  // namespace

std::string FormatResultLine(int score, double pr, Extended lower_percent,
                             Extended upper_percent) {
  // Without a decimal, a rank such as 99.64 would print as 100, so ranks above 99 keep one place
  // and read 99.6. A rank of exactly 99 takes the whole-number form below.
  if (pr > 99) {
    return "  VOKS                         " + FormatInteger(score, 6) + "             " +
           FormatFixed(pr, 8, 1) + "             (" + FormatFixed(lower_percent, 6, 1) +
           " to   " + FormatFixed(upper_percent, 4, 1) + " )";
  }
  // The gap before the rank is shorter than in the branch above, which makes up for the absent
  // point and decimal: the units digit and the opening bracket keep their columns in both forms.
  return "  VOKS                         " + FormatInteger(score, 6) + "           " +
         FormatFixed(pr, 8, 0) + "               ( " + FormatFixed(lower_percent, 6, 1) +
         "  to " + FormatFixed(upper_percent, 4, 1) + " )";
}

std::vector<std::string> ReportSeparator() { return {"", "", "", std::string(103, '=')}; }

std::vector<std::string> ComposeReport(const ReportInputs& in) {
  std::vector<std::string> lines;
  auto add = [&lines](std::string line) { lines.push_back(std::move(line)); };
  // gender and age_band index the tables above: see ReportInputs' precondition.
  const bool male = in.gender == 1;
  // Only a label: the bounds arrive already computed, so the caller must have used this same level
  // for them. Values other than 1 read as 95%.
  const char* const percent = in.interval == 1 ? "90%" : "95%";

  // This assignment replaces the whole vector, so it has to stay ahead of the first add.
  if (!in.results_empty) lines = ReportSeparator();

  add("");
  add("Quillon.exe: Conversion of raw scores on the VOKS to percentile ranks (plus 95% CIs)");
  add("");

  add(" TO REFER TO THIS PROGRAM PLEASE CITE THE FOLLOWING PAPER:");
  for (const char* line : paper::kCitationLines) add(line);
  add("  ");
  add("  ");

  add(std::string(" Patient's gender is    : ") + (male ? "Male" : "Female"));
  add(std::string(" Age band for patient is: ") + kAgeBandText[in.age_band]);
  add(std::string(" Interval required      : ") + percent);
  add("  ");

  if (!in.notes.empty()) {
    add(" " + in.notes_label + " " + in.notes[0]);
    // Continuation lines start under the first note's text: one blank, the 13 characters of
    // "User's Notes:" and one more blank make 15. A label of another length shifts the first line
    // only.
    for (std::size_t i = 1; i < in.notes.size(); ++i) add(std::string(15, ' ') + in.notes[i]);
    add(" ");
  }

  add("");

  if (in.summary == 1) {
    add(" VOKS Summary statistics for overall normative sample and subsample with same "
        "demographics as patient:");
    add(kRule);
    add(" Age Group                    N         Mean        Median         SD      Range     "
        "Reliability     ");
    add(kRule);
    // A fixed text like the subsample rows; 10,990 is the sum of the six cell sizes and does not
    // follow edits to the norm tables.
    add(" Overall Sample             10,990       10.74          9         5.57     5-25          "
        "0.96");
    add("");
    add(kCellSummary[male ? 1 : 0][in.age_band]);
    add(kRule);
    add("");
    add("");
    add("");
  }

  add(" VOKS results for individual patient (percentile rank with confidence limits) :");
  add(kRule);
  add(std::string("  Scale                          Raw Score         Percentile          (   ") +
      percent + " CI on PR  )     ");
  add(std::string(52, ' ') + "Rank (PR) ");
  add(kRule);
  // The bounds are proportions while pr is already a percentage, so only the bounds are scaled:
  // 0.125 becomes 12.5.
  add(FormatResultLine(in.score, in.pr, in.lower * 100, in.upper * 100));
  add(kRule);

  // Tested on the raw score, not the rank, so the threshold is the same for every gender and age
  // band.
  if (in.score >= 19) {
    add(std::string(" The case's raw score equals or exceeds 19; this indicates that ") +
        (male ? "he" : "she") + " may require special assistance to");
    add(std::string(" receive dental care, because of ") + (male ? "his" : "her") +
        " high level of dental anxiety.");
  }
  return lines;
}

}  // namespace quillon
