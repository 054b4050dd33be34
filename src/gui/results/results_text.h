// The results box's text as it is saved and printed: the box's paragraph and line separators (a
// line the user split with Shift+Enter included) and line feeds all become CR LF.
#pragma once

#include <QString>
#include <string>

namespace quillon {

// Every line break of `text` as CR LF; nothing is added at the end.
std::string WithCrLf(const QString& text);

// The whole box as the results file holds it: CR LF after every line, an empty box gives no byte.
std::string WithCrLfLineEnds(const QString& text);

}  // namespace quillon
