// The application's name for the client of the maker's platform (plataforma/cliente.hpp): one
// shared instance per process, made by the set-up before the network starts (without settings
// in demonstration mode), kept as `plataforma` in the application state and handed to the
// network and the backup scheduler.
#pragma once

#include "plataforma/cliente.hpp"

namespace quorvel::app {

using plataforma::ClientePlataforma;

}  // namespace quorvel::app
