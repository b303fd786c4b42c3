// Unpacking an update package: a gzip-compressed tar, read by the program itself (no `tar`
// process that could outlive it) into a new, empty folder.
//
// Only what a program folder is made of comes out: regular files, folders, symbolic links and
// hard links, each inside the folder. Whatever else an archive may hold is refused: devices,
// FIFOs, names that are absolute, climb out with ".." or hold a NUL byte, a symbolic link whose
// target leaves the folder (followed, as the system would, through the links written before it;
// all links are judged again once the archive ends), an entry that goes through a symbolic link,
// a hard link to anything but a file written before it. Nothing is written outside the folder:
// each entry is reached from it name by name without following a link. Owners are never taken from
// the archive and modes keep only their permission bits (no set-user-id, set-group-id or sticky
// bit). The sizes the archive declares are checked before anything is written: the whole must stay
// within the given bounds. The tar formats read are ustar with its name prefix, GNU's long names
// and pax's path, link path and size records.
//
// A failure leaves whatever was unpacked so far in the folder: the caller removes it. No state;
// safe from several threads on different folders. Blocking (files).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/resultado.hpp"

namespace quorvel::so {

struct LimitesPacote {
    std::uint64_t bytes = 1ULL << 30;  // of all files together, unpacked
    std::uint64_t entradas = 100'000;
};

// Unpacks the gzip tar file `pacote` into the existing empty folder `destino`. `a_cada_entrada`,
// when given, is called after each entry written (tests stop a run there).
Resultado<void> desempacotar_tar_gz(const std::filesystem::path& pacote,
                                    const std::filesystem::path& destino,
                                    const LimitesPacote& limites = {},
                                    const std::function<void()>& a_cada_entrada = {});

}  // namespace quorvel::so
