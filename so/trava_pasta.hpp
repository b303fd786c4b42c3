// One program per data folder: an advisory lock (flock) on the file ".quorvel.trava" of the
// folder, taken at start and held until the process ends (the system releases it then, also when
// the process is killed). The file is opened close-on-exec, so programs this process starts never
// hold it; it stays empty and is never removed.
//
// A folder this process already holds reads as taken again (tests set up more than one
// application over one folder in one process). Safe from several threads at once.
#pragma once

#include <filesystem>
#include <system_error>

#include "base/resultado.hpp"

namespace quorvel::so {

// True when this process now holds the folder's lock (or already did); false when another
// process holds it. An error when the lock file can't be opened or locked.
Resultado<bool, std::error_code> travar_pasta_dados(const std::filesystem::path& pasta);

}  // namespace quorvel::so
