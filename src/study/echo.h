// The echo rule, one for every front end. A refused row shows, for gender and age band, the
// vocabulary's name where the field was read and otherwise the value as read; the age band's echo
// shows the age in years where the case has no age band, or a missing one beside an age. The raw
// score always shows the value as read. "The value as read": a text as given, a number in the
// shortest form that reads back as it (999, not 999.0; 12.5), a value label in place of its
// value where the source has one. A missing number shows as missing: an empty CSV field, null in
// JSON, None in Python, NA in R.
#pragma once

#include <optional>
#include <string>

#include "engine/case_reader.h"

namespace quillon::study {

// The value as read, or nothing where it is a missing number or absent.
std::optional<std::string> EchoText(const CaseValue& value);

}  // namespace quillon::study
