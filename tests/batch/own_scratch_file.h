// A scratch file of the test process's own, removed when it goes out of scope: the sanitizers'
// builds run the same tests beside the release build's, in the same scratch folder.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace quillon::testing {

struct OwnScratchFile {
  explicit OwnScratchFile(const std::string& name)
      : path(::testing::TempDir() + "/" + std::to_string(::getpid()) + "_" + name) {}
  ~OwnScratchFile() { std::remove(path.c_str()); }
  OwnScratchFile(const OwnScratchFile&) = delete;
  OwnScratchFile& operator=(const OwnScratchFile&) = delete;
  const std::string path;
};

}  // namespace quillon::testing
