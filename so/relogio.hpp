// The operating system's clocks, behind the program's one clock interface (base/relogio.hpp).
// Safe to use from several threads.
#pragma once

#include "base/relogio.hpp"

namespace quorvel::so {

// The operating system's clocks: UTC wall time and monotonic time.
base::Relogio& relogio_do_sistema();

}  // namespace quorvel::so
