// What the reader asks of each value ReadStat hands it, read from the value's own fields (which
// readstat.h declares, as values are passed by value) in one go: a file of a million cases has
// millions of values, and asking each thing through its accessor is a call into the library
// apiece. tests/batch/readstat_value_facts_test.cpp holds these to the accessors' answers on
// every statistics file the tests have.
#pragma once

#include <readstat.h>

namespace quillon::batch {

struct ValueFacts {
  bool text = false;    // a string (readstat_value_type_class)
  bool system = false;  // system missing (readstat_value_is_system_missing)
  bool tagged = false;  // tagged missing (readstat_value_is_tagged_missing)
  char tag = 0;         // its letter, where tagged (readstat_value_tag)
  // A number's value (readstat_double_value, readstat_float_value for a float), where it is no
  // system or tagged missing value.
  double number = 0;
  bool is_float = false;
  float float_number = 0;
  const char* string = nullptr;  // a text's bytes (readstat_string_value)
};

inline ValueFacts FactsOf(const readstat_value_t& value) {
  ValueFacts f;
  f.text = value.type == READSTAT_TYPE_STRING || value.type == READSTAT_TYPE_STRING_REF;
  f.system = value.is_system_missing;
  f.tagged = value.is_tagged_missing;
  f.tag = value.tag;
  switch (value.type) {
    case READSTAT_TYPE_INT8: f.number = value.v.i8_value; break;
    case READSTAT_TYPE_INT16: f.number = value.v.i16_value; break;
    case READSTAT_TYPE_INT32: f.number = value.v.i32_value; break;
    case READSTAT_TYPE_FLOAT:
      f.is_float = true;
      f.float_number = value.v.float_value;
      f.number = value.v.float_value;
      break;
    case READSTAT_TYPE_DOUBLE: f.number = value.v.double_value; break;
    case READSTAT_TYPE_STRING:
    case READSTAT_TYPE_STRING_REF: f.string = value.v.string_value; break;
  }
  return f;
}

}  // namespace quillon::batch
