// Whole-file writes of the worksheet's inputs file.
#pragma once

#include <string>
#include <vector>

namespace quillon {

// Replaces the file with each field's text followed by one space, byte for byte, through the
// programs' one safe writer. Raises std::runtime_error naming the file and the system's reason
// when it cannot be written; the earlier file is then as it was.
void WriteInputsFile(const std::string& path, const std::vector<std::string>& fields);

// Opens an existing inputs file for reading and closes it again (no value is read back in this
// program), never blocking. Raises std::runtime_error when something of that name exists but
// cannot be read as a regular file (a folder, a FIFO, a device, no permission); a missing file is
// normal and silent.
void ProbeInputsFile(const std::string& path);

// Deletes the file if it exists; a failure is ignored.
void DeleteInputsFile(const std::string& path);

}  // namespace quillon
