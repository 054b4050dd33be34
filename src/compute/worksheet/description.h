// The worksheet's description: the citation of the accompanying paper, two blanks, then the
// fixed account of what the program does. Its blanks are part of the text.
#pragma once

#include <string>

#include "engine/paper_reference.h"

namespace quillon {

// The pieces are cut at a fixed width, often inside a word, and the compiler joins them with
// nothing between: "bas" and "ed on" become "based on". A blank added or lost at a seam therefore
// shows in the text. The wording also states defaults that WorksheetEntries sets, 95% intervals
// and no sample summary, so a change there needs a change here.
inline constexpr const char* kDescriptionBody =
    "This program provides the percentile rank of a case's raw score on the Voksian Scale bas"
    "ed on a normative sample with an overall N of 10,990. Select the age group of your patie"
    "nt and their gender using the radio buttons. Thereafter enter their raw score on the Vok"
    "sian Scale (VOKS), and then click on the \"Compute\" button.  A results form will appear"
    " that reports the percentile rank (PR) of the patient's raw score; the PR tells you the "
    "percentage of the general population that would be expected to obtain a lower score than"
    " the patient.  So, for example, if the individual's score  is reported to be at the 93rd"
    " percentile (PR=93), then 93% of the general population would be expected to obtain a lo"
    "wer score.  Although the samples used to obtain the percentle norms are large, there is "
    "still some uncertainty over the true percentile rank corresponding to a given raw score."
    "  95% two-sided interval estimates are provided which quantify this uncertainty.  The de"
    "fault of 95% interval estimates can be overridden by the user: Note that the 90% two-sid"
    "ed interval estimate can serve as 95% one-sided estimates (see paper for details).   The"
    " results can be viewed on screen, printed, and/or saved as a text file.  Finally, a set "
    "of radio buttons allows  the user to record summary details of the sample used to genera"
    "te the percentile norms.  If you wish this information to appear in the output, select t"
    "he \"List\" option (the default is not to reproduce this information).  (Current version"
    " of program compiled on 27/06/2013).";

// The opening is wrapped in a std::string first because two character pointers cannot be added.
// Each call builds a new string. The body alone is longer than the 550 characters of
// kDescriptionScrollThreshold, so the joined text exceeds it whatever the opening's length.
inline std::string DescriptionText() {
  return std::string(paper::kDescriptionOpening) + "  " + kDescriptionBody;
}

// Longer descriptions get a vertical scroll bar.
constexpr std::size_t kDescriptionScrollThreshold = 550;

}  // namespace quillon
