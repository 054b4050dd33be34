// R's alternative representation (ALTREP) of a result's column that repeats a few cases: R sees
// an ordinary integer, double or character vector. Reading a value looks it up; a function that
// asks for the vector's memory (to write into it, or to read it all at once) gets a plain vector,
// made once, and from then on every read and write goes to that. A column saved or copied is
// saved or copied as the plain vector: no other class ever sees one of these.
#define R_NO_REMAP
#include "indexed_columns.h"

#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>
// The header names a parameter `class`, which C++ reserves.
#define class klass
extern "C" {
#include <R_ext/Altrep.h>
}
#undef class

#include <algorithm>

namespace quillon_r {
namespace {

R_altrep_class_t integer_class, double_class, string_class;

SEXP Index(SEXP x) { return VECTOR_ELT(R_altrep_data1(x), 0); }
SEXP Table(SEXP x) { return VECTOR_ELT(R_altrep_data1(x), 1); }
SEXP Made(SEXP x) { return R_altrep_data2(x); }  // the plain vector, or NULL until asked for

SEXP Whole(SEXP x) {
  SEXP whole = Made(x);
  if (whole != R_NilValue) return whole;
  const SEXP index = Index(x), table = Table(x);
  const R_xlen_t n = XLENGTH(index);
  const int* at = INTEGER(index);
  whole = PROTECT(Rf_allocVector(TYPEOF(table), n));
  switch (TYPEOF(table)) {
    case INTSXP: {
      const int* from = INTEGER(table);
      int* to = INTEGER(whole);
      for (R_xlen_t i = 0; i < n; ++i) to[i] = from[at[i]];
      break;
    }
    case REALSXP: {
      const double* from = REAL(table);
      double* to = REAL(whole);
      for (R_xlen_t i = 0; i < n; ++i) to[i] = from[at[i]];
      break;
    }
    default:
      for (R_xlen_t i = 0; i < n; ++i) SET_STRING_ELT(whole, i, STRING_ELT(table, at[i]));
  }
  R_set_altrep_data2(x, whole);
  UNPROTECT(1);
  return whole;
}

R_xlen_t Length(SEXP x) { return XLENGTH(Index(x)); }

Rboolean Inspect(SEXP x, int, int, int, void (*)(SEXP, int, int, int)) {
  Rprintf(" quillon's column of %lld rows repeating %lld cases%s\n", static_cast<long long>(Length(x)),
          static_cast<long long>(XLENGTH(Table(x))), Made(x) != R_NilValue ? ", made whole" : "");
  return TRUE;
}

// The plain vector's memory through its type's own accessor.
void* MemoryOf(SEXP whole) {
  switch (TYPEOF(whole)) {
    case INTSXP: return INTEGER(whole);
    case REALSXP: return REAL(whole);
    default: return const_cast<SEXP*>(STRING_PTR_RO(whole));
  }
}

void* Dataptr(SEXP x, Rboolean) { return MemoryOf(Whole(x)); }

const void* DataptrOrNull(SEXP x) {
  const SEXP made = Made(x);
  return made == R_NilValue ? nullptr : MemoryOf(made);
}

// Rows from `from` on, as many as fit `size` and the column, into `buffer`; how many.
template <typename T>
R_xlen_t Region(SEXP x, R_xlen_t from, R_xlen_t size, T* buffer, T* (*values)(SEXP)) {
  const R_xlen_t n = std::max<R_xlen_t>(0, std::min(size, Length(x) - from));
  if (const SEXP made = Made(x); made != R_NilValue) {
    std::copy_n(values(made) + from, n, buffer);
    return n;
  }
  const int* at = INTEGER(Index(x)) + from;
  const T* table = values(Table(x));
  for (R_xlen_t i = 0; i < n; ++i) buffer[i] = table[at[i]];
  return n;
}

int* Integers(SEXP x) { return INTEGER(x); }
double* Doubles(SEXP x) { return REAL(x); }

int IntegerElt(SEXP x, R_xlen_t i) {
  const SEXP made = Made(x);
  return made != R_NilValue ? INTEGER(made)[i] : INTEGER(Table(x))[INTEGER(Index(x))[i]];
}
R_xlen_t IntegerRegion(SEXP x, R_xlen_t from, R_xlen_t size, int* buffer) {
  return Region(x, from, size, buffer, Integers);
}

double DoubleElt(SEXP x, R_xlen_t i) {
  const SEXP made = Made(x);
  return made != R_NilValue ? REAL(made)[i] : REAL(Table(x))[INTEGER(Index(x))[i]];
}
R_xlen_t DoubleRegion(SEXP x, R_xlen_t from, R_xlen_t size, double* buffer) {
  return Region(x, from, size, buffer, Doubles);
}

SEXP StringElt(SEXP x, R_xlen_t i) {
  const SEXP made = Made(x);
  return made != R_NilValue ? STRING_ELT(made, i) : STRING_ELT(Table(x), INTEGER(Index(x))[i]);
}
void SetStringElt(SEXP x, R_xlen_t i, SEXP value) { SET_STRING_ELT(Whole(x), i, value); }

void Common(R_altrep_class_t c) {
  R_set_altrep_Length_method(c, Length);
  R_set_altrep_Inspect_method(c, Inspect);
  R_set_altvec_Dataptr_method(c, Dataptr);
  R_set_altvec_Dataptr_or_null_method(c, DataptrOrNull);
}

}  // namespace

SEXP IndexedColumn(SEXP index, SEXP table) {
  const R_altrep_class_t c = TYPEOF(table) == INTSXP    ? integer_class
                             : TYPEOF(table) == REALSXP ? double_class
                                                        : string_class;
  const SEXP data = PROTECT(Rf_allocVector(VECSXP, 2));
  SET_VECTOR_ELT(data, 0, index);
  SET_VECTOR_ELT(data, 1, table);
  const SEXP column = R_new_altrep(c, data, R_NilValue);
  UNPROTECT(1);
  return column;
}

}  // namespace quillon_r

// [[Rcpp::init]]
void quillon_init_indexed_columns(DllInfo* dll) {
  using namespace quillon_r;
  integer_class = R_make_altinteger_class("quillon_indexed_integer", "quillon", dll);
  Common(integer_class);
  R_set_altinteger_Elt_method(integer_class, IntegerElt);
  R_set_altinteger_Get_region_method(integer_class, IntegerRegion);
  double_class = R_make_altreal_class("quillon_indexed_double", "quillon", dll);
  Common(double_class);
  R_set_altreal_Elt_method(double_class, DoubleElt);
  R_set_altreal_Get_region_method(double_class, DoubleRegion);
  string_class = R_make_altstring_class("quillon_indexed_string", "quillon", dll);
  Common(string_class);
  R_set_altstring_Elt_method(string_class, StringElt);
  R_set_altstring_Set_elt_method(string_class, SetStringElt);
}
