// The tool as a process of its own, for tests that signal it or watch it while it runs.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string>

namespace quillon::testing {

// Starts the tool with `sh -c "exec quillon-batch ARGS"`, so that the process is the tool itself.
inline pid_t StartBatch(const std::string& args) {
  const std::string command = "exec " + std::string(QUILLON_BATCH_EXE) + " " + args;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

}  // namespace quillon::testing
