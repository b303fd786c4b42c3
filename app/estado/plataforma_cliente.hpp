// The client of the maker's platform: one shared instance per process, built by the set-up in
// both modes before the network starts, kept as `plataforma` in the application state and handed
// to the network and the backup scheduler. It holds nothing yet: the platform account, its
// session and its calls come with the platform subsystem.
#pragma once

namespace quorvel::app {

class ClientePlataforma {};

}  // namespace quorvel::app
