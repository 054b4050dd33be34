/*
 * Tries the candidate folders in order of preference and returns the first that exists and can
 * take a new file.
 */
#include "platform/save_folder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quillon {
namespace {

// Creating a file needs both write and search permission on its folder, hence W_OK with X_OK.
bool WritableFolder(const std::string& folder) {
  struct stat st {};
  return !folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string ChooseSaveFolder(const std::string& proposal, const std::string& last_folder,
                             const std::string& documents, const std::string& home) {
  const auto slash = proposal.rfind('/');
  // "/home/a/x.txt" gives "/home/a" and "/x.txt" gives "/"; a bare "x.txt" gives an empty folder,
  // which WritableFolder refuses.
  const std::string proposal_folder =
      slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : proposal.substr(0, slash);
  for (const std::string* folder : {&proposal_folder, &last_folder, &documents, &home})
    if (WritableFolder(*folder)) return *folder;
  return {};
}

}  // namespace quillon
