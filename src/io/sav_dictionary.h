// Mends the dictionary ReadStat 1.1.8 writes at the head of an SPSS file, before the file is
// written out:
// - a text longer than 255 bytes is stored as pieces of 255, each a variable record of its own;
//   ReadStat names the pieces from the variable's name and a counter (NOTE, NOTE1, NOTE2, ...)
//   with no look at the other names, so a piece may share its name with another variable (note1)
//   and readers rename or drop that variable. Such a piece gets a name no record has.
// - a short name is the long name's first 8 bytes, which may end inside a character (a Hebrew
//   name): readers refuse it, and such a variable gets a short name of its own too.
// - a text's display format is written from its display width (A6 for a text 8 bytes wide),
//   which readers refuse: every text record gets A and its own width.
#pragma once

#include <string>

namespace quillon::batch {

// `bytes` holds the file from its start up to at least the dictionary's end (record 999).
// False, with `bytes` untouched, where they are no such dictionary.
bool MendSavDictionary(std::string& bytes);

}  // namespace quillon::batch
