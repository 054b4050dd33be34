// The notes' lines as the report takes them, wrapped from the text alone: the same in the desktop
// program and the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "worksheet/notes_lines.h"

namespace quillon {
namespace {

TEST(NotesLines, WrappedAtBlanksLongWordsBrokenAndBreaksKept) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;  // at 10 columns
  };
  const Case cases[] = {
      {"", {}},
      {"abc def", {"abc def"}},
      {"aaaa bbbb cccc", {"aaaa bbbb ", "cccc"}},
      {"aaaaa bbbbb", {"aaaaa ", "bbbbb"}},
      {"abcdefghij   k", {"abcdefghij   ", "k"}},  // blanks take no room at a line's end
      {"abcdefghijkl", {"abcdefghij", "kl"}},       // a word wider than a line
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\nb\n", {"a", "b"}},                      // CR LF; an empty last line dropped
      {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4",
       {"\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", "\xC3\xA4"}},  // characters, not bytes
  };
  for (const Case& c : cases) EXPECT_EQ(WrapNoteLines(c.text, 10), c.lines) << c.text;
}

TEST(NotesLines, TheDesktopBoxHolds89Characters) {
  const std::string word(89, 'x');
  EXPECT_EQ(WrapNoteLines(word), std::vector<std::string>{word});
  EXPECT_EQ(WrapNoteLines(word + "y"), (std::vector<std::string>{word, "y"}));
}

}  // namespace
}  // namespace quillon
