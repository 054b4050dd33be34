/*
 * Rewrites a text's line separators as CR LF, turning them all into line feeds first so that each
 * break gets exactly one.
 */
#include "results/results_text.h"

namespace quillon {

std::string WithCrLf(const QString& text) {
  QString out = text;
  out.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  out.replace(QChar::LineSeparator, QLatin1Char('\n'));
  out.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return out.toStdString();
}

std::string WithCrLfLineEnds(const QString& text) {
  if (text.isEmpty()) return {};
  std::string out = WithCrLf(text);
  // "a" and "a\n" both come out as "a\r\n": an ending already there is not doubled.
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

}  // namespace quillon
