// A result's column whose rows repeat a few scored cases, held as each row's case and each case's
// value, and made whole (a plain R vector) only when R asks for its memory.
#pragma once

#include <Rinternals.h>

namespace quillon_r {

// A column of length(index) whose row i is table[index[i]] (index counts from 0). `index` is a
// plain integer vector, `table` a plain integer, double or character vector; both are held by
// the column and must not be changed after.
SEXP IndexedColumn(SEXP index, SEXP table);

}  // namespace quillon_r
