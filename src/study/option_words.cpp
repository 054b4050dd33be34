/*
 * Supplies the command line's wording as one constant table, whose mapped entry is a captureless
 * lambda held as a plain function pointer.
 */
#include "study/option_words.h"

namespace quillon::study {

const OptionWords kCommandLineOptionWords = {
    kCommandLineWords,
    [](const std::string& field, const std::string& name) { return "named by --map " + field + "=" + name; },
    "other names can be mapped with --map FIELD=HEADER",
    "other names can be mapped with --map FIELD=VARIABLE",
    "see --encoding",
};

}  // namespace quillon::study
