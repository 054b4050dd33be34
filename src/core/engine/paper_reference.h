// The accompanying paper, cited at the head of the worksheet's description and in every report.
// Kept together here so that one edit changes both.
#pragma once

namespace quillon::paper {

// Opening sentence of the worksheet's description; ends in a full stop.
inline constexpr const char* kDescriptionOpening =
    "This program accompanies the paper by Halvorsen, T. R. & Oduya, M. K. (2013). "
    "Percentile norms for the Voksian Scale in a general population sample. "
    "Journal of Illustrative Assessment, 21, 101-117 (doi: 10.0000/jia.2013.0101).";

// The three reference lines of the report's citation block; each begins with one space.
inline constexpr const char* kCitationLines[3] = {
    " Halvorsen, T. R. & Oduya, M. K. (2013). Percentile norms for the Voksian Scale",
    " in a general population sample. Journal of Illustrative Assessment, 21, 101-117.",
    " doi: 10.0000/jia.2013.0101",
};

}  // namespace quillon::paper
