/*
 * Chooses the text to show for a value: its label first, otherwise its text or number, and nothing
 * for NaN or an absent value.
 */
#include "study/echo.h"

#include <cmath>

#include "text/number_format.h"
#include "engine/case_reader.h"

namespace quillon::study {

std::optional<std::string> EchoText(const CaseValue& value) {
  if (value.labelled) return std::string(value.label);
  switch (value.kind) {
    case CaseValue::Kind::kText: return std::string(value.text);
    case CaseValue::Kind::kNumber:
      if (std::isnan(value.number)) return std::nullopt;
      return ShortestRoundTrip(value.number);
    case CaseValue::Kind::kAbsent: break;
  }
  return std::nullopt;
}

}  // namespace quillon::study
