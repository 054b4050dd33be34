/*
 * Settles the path of the inputs file from the program's own folder and the environment.
 * ChooseInputsFolder holds the order of preference and takes the environment as arguments, while
 * InputsFilePath gathers the real values and keeps the result for the run.
 */
#include "worksheet/inputs_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "worksheet/metrics_papers.h"

namespace quillon {

std::string ChooseInputsFolder(const std::string& program_folder, bool installed,
                               const char* xdg_state_home, const char* home) {
  // The installed test comes first because access() grants root nearly everything.
  if (!installed && ::access(program_folder.c_str(), W_OK) == 0) return program_folder;
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') return std::string(xdg_state_home) + "/quillon";
  return std::string(home != nullptr ? home : "") + "/.local/state/quillon";
}

bool IsInstalledProgramFolder(const std::string& folder) {
  return folder == "/usr/bin" || folder == QUILLON_INSTALL_BINDIR;
}

const std::string& InputsFilePath() {
  // Later changes to the environment have no effect. If GetProgramFolder throws, nothing is kept
  // and the next call tries again.
  static const std::string path = [] {
    const char* home = std::getenv("HOME");
    // A relative HOME counts as unset, since the path would then shift with the working folder.
    if (home == nullptr || home[0] != '/') {
      const passwd* entry = ::getpwuid(::geteuid());
      home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    const std::string program_folder = GetProgramFolder();
    return ChooseInputsFolder(program_folder, IsInstalledProgramFolder(program_folder),
                              std::getenv("XDG_STATE_HOME"), home) +
           "/" + InputsFileName;
  }();
  return path;
}

}  // namespace quillon
