// Reading backup archives: the header alone (listing, no key needed) and the whole archive with
// its key, proving every byte is as written. Both read the stream in order, without seeking.
//
// Stateless functions; safe from several threads at once on different streams.
#pragma once

#include <cstdint>
#include <vector>

#include "backup/fluxo.hpp"
#include "backup/formato.hpp"
#include "base/resultado.hpp"

namespace quorvel::backup {

struct CabecalhoBackup {
    Manifesto manifesto;
    // Magic, version, length, manifest and nonce prefix, exactly as read.
    std::vector<std::uint8_t> bytes;
};

// Reads and checks the header; the stream is left at the first sealed record. Reads at most
// 65,561 bytes whatever the file's size.
Resultado<CabecalhoBackup, ErroBackup> ler_cabecalho_backup(Fonte& fonte);

// Reads the whole archive with the key. The database image is handed to `imagem` as it is
// deciphered and decompressed, never more bytes than the manifest announces; on an error what
// `imagem` received is worth nothing (the caller throws it away). The key id is checked before
// any piece is read.
Resultado<Manifesto, ErroBackup> abrir_backup(Fonte& fonte, const Chave& chave, Destino& imagem);

}  // namespace quorvel::backup
