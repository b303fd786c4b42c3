// Files the other accounts of the computer must not read (the office's data folder holds
// password hashes and the clients' records): a private folder is made 0700 and a private file
// 0600, whatever the process's umask. What already exists keeps its mode: its owner may have
// chosen it on purpose.
//
// The functions keep no state; safe from several threads at once.
#pragma once

#include <filesystem>
#include <system_error>

#include "base/resultado.hpp"

namespace quorvel::so {

// Makes `pasta` with mode 0700 when it doesn't exist (its missing parents as usual); an existing
// folder is left as it is. Fails when it can't be made or is not a folder.
Resultado<void, std::error_code> criar_pasta_privada(const std::filesystem::path& pasta);

// Creates `arquivo` empty with mode 0600 when there is no entry of that name; an existing file
// is left as it is (never truncated). Call it before a library creates the file itself with a
// wider mode (SQLite gives a new database 0644 and its "-wal" and "-shm" the database's mode).
Resultado<void, std::error_code> criar_arquivo_privado(const std::filesystem::path& arquivo);

}  // namespace quorvel::so
