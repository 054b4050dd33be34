// Variable names in SPSS and Stata files: a name is kept wherever the target takes it, and only
// one it refuses is changed, by one rule.
//   SPSS: at most 64 bytes; a letter (any script's) or @ first, then letters, digits and . _ @
//         # $; no reserved word (ALL AND BY EQ GE GT LE LT NE NOT OR TO WITH); unique in any case.
//   Stata (format 118 on): at most 32 characters; letters (any script's), digits and _, no digit
//         first; no reserved word, nor a name Stata reads as a text type (str1, strL); unique as
//         written (item and ITEM are two variables).
// A refused name: each character the target refuses becomes _, a v goes in front of a first
// character it refuses there, the name is cut to the target's length (at a character's end), _v
// follows a reserved word, and _2, _3, ... one that is taken.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "io/batch_scoring.h"

namespace quillon::batch {

class StatNames {
 public:
  explicit StatNames(Format target) : target_(target) {}
  // The name `wanted` takes in the target, taken from now on.
  std::string Take(std::string_view wanted);

 private:
  bool Taken(const std::string& name) const;
  Format target_;
  std::set<std::string> taken_;
};

}  // namespace quillon::batch
