// Whole-file writes of the worksheet's inputs file.
#pragma once

#include <string>
#include <vector>

namespace quillon {

// Deletes the file if it exists (a failed deletion is ignored), then writes each field's text
// followed by one space, byte for byte. Raises std::runtime_error naming the file and the
// system's reason when the file cannot be created, written or closed.
void WriteInputsFile(const std::string& path, const std::vector<std::string>& fields);

// Opens an existing inputs file for reading and closes it again (no value is read back in this
// program). Raises std::runtime_error when the file exists but cannot be read; a missing file is
// normal and silent.
void ProbeInputsFile(const std::string& path);

// Deletes the file if it exists; a failure is ignored.
void DeleteInputsFile(const std::string& path);

}  // namespace quillon
