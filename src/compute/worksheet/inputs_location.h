// Where the inputs file lives: beside the program when its user may write there (a program
// unpacked or built in the user's own folders), else in the user's state folder, as installed
// programs in /usr/bin must. Chosen once at start.
#pragma once

#include <string>

namespace quillon {

// `program_folder` without a trailing separator; `installed` when that is the folder a package
// installs the program into (there it never writes, even as root, who may write anywhere);
// `xdg_state_home` and `home` as the environment has them (null when unset; the caller falls back
// to the password database's home folder). An XDG_STATE_HOME that is empty or not absolute is
// ignored, as the XDG base directory rules say.
std::string ChooseInputsFolder(const std::string& program_folder, bool installed,
                               const char* xdg_state_home, const char* home);

// Whether `folder` is where an installed program lives: /usr/bin, where the package puts it, or
// the build's own installation folder for programs.
bool IsInstalledProgramFolder(const std::string& folder);

// The inputs file's path for this run: ChooseInputsFolder over the running program's folder and
// the environment, "/", InputsFileName. Computed on the first call and kept.
const std::string& InputsFilePath();

}  // namespace quillon
