// One program per data folder: an advisory lock (flock) on the data folder itself, taken at start
// and held until the process ends (the system releases it then, also when the process is
// killed). Locking the folder, not a file in it, means that nothing done to the folder's entries
// (the lock file deleted or replaced) lets a second program in. The file ".quorvel.trava" of the
// folder is locked too, for earlier releases, which lock only that file; it is opened in the
// folder that was locked (never through a link), stays empty and is never removed. Where the file
// system can't lock a folder (NFS emulates flock with record locks, which need a file open for
// writing), that file alone decides, as it did before. Both are opened close-on-exec, so programs
// this process starts never hold them.
//
// A folder this process already holds reads as taken again (tests set up more than one
// application over one folder in one process). Safe from several threads at once.
#pragma once

#include <filesystem>
#include <system_error>

#include "base/resultado.hpp"

namespace quorvel::so {

// True when this process now holds the folder (or already did); false when another process holds
// it. An error when the folder or its lock file can't be opened or locked: for example
// not_a_directory, permission_denied, read_only_file_system.
Resultado<bool, std::error_code> travar_pasta_dados(const std::filesystem::path& pasta);

}  // namespace quorvel::so
