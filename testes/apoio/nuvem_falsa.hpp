// The office's cloud as a fake platform keeps it: the backup key handed over when cloud backup is
// switched on, and every copy sent (backup-iniciar, the upload to its storage address,
// backup-concluir), listed newest first by backup-listar and handed back by backup-restaurar
// with the key, its digest and the address to download it from. Switching off with "excluir"
// forgets the copies. Safe to call from the server's threads.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::testes {

class NuvemFalsa {
  public:
    // `endereco`: the fake platform's own address, that storage addresses start with.
    explicit NuvemFalsa(std::string endereco);
    ~NuvemFalsa();
    NuvemFalsa(const NuvemFalsa&) = delete;
    NuvemFalsa& operator=(const NuvemFalsa&) = delete;

    // The reply to the cloud's functions and storage objects; none for any other request.
    std::optional<RespostaFalsa> responder(const PedidoRecebido& pedido);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorvel::testes
