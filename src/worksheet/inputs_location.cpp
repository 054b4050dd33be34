/*
 * Picks the inputs file's folder by trying the program's folder, XDG_STATE_HOME, then HOME,
 * without creating any of them.
 */
#include "worksheet/inputs_location.h"

#include <unistd.h>

#include <cstdlib>

#include "worksheet/metrics_papers.h"

namespace quillon {

std::string ChooseInputsFolder(const std::string& program_folder, const char* xdg_state_home,
                               const char* home) {
  if (::access(program_folder.c_str(), W_OK) == 0) return program_folder;
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') return std::string(xdg_state_home) + "/quillon";
  return std::string(home != nullptr ? home : "") + "/.local/state/quillon";
}

const std::string& InputsFilePath() {
  // Initialised once, even under concurrent first calls; if GetProgramFolder throws, nothing is
  // kept and the next call tries again.
  static const std::string path =
      ChooseInputsFolder(GetProgramFolder(), std::getenv("XDG_STATE_HOME"), std::getenv("HOME")) +
      "/" + InputsFileName;
  return path;
}

}  // namespace quillon
