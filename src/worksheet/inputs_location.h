// Where the inputs file lives: beside the program when its user may write there (a program
// unpacked or built in the user's own folders), else in the user's state folder, as installed
// programs in /usr/bin must. Chosen once at start.
#pragma once

#include <string>

namespace quillon {

// `program_folder` without a trailing separator; `xdg_state_home` and `home` as the environment
// has them (null when unset). An XDG_STATE_HOME that is empty or not absolute is ignored, as the
// XDG base directory rules say.
std::string ChooseInputsFolder(const std::string& program_folder, const char* xdg_state_home,
                               const char* home);

// The inputs file's path for this run: ChooseInputsFolder over the running program's folder and
// the environment, "/", InputsFileName. Computed on the first call and kept.
const std::string& InputsFilePath();

}  // namespace quillon
