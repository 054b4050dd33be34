// Where a save dialog opens: never in a folder the user cannot write to, such as the root folder
// a program started from a desktop menu may have as its working folder.
#pragma once

#include <string>

namespace quillon {

// The first writable folder of: the folder of `proposal` (a name chosen earlier, with its folder),
// `last_folder` (where the user last saved anything), `documents` (the user's documents folder)
// and `home`. Empty when none is writable. Empty arguments are skipped.
std::string ChooseSaveFolder(const std::string& proposal, const std::string& last_folder,
                             const std::string& documents, const std::string& home);

}  // namespace quillon
