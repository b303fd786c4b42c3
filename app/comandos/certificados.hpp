// The clients' A1 certificates: certificado_salvar checks an A1 file (Base64 from the interface)
// against the client and keeps it with its password, both protected by the vault for this user
// on this computer; certificado_remover forgets it. Both pass the permission guard
// (gerenciar_certificados, refused on a station) and then the release gate; the work behind the
// gate is salvar_certificado_cliente / remover_certificado_cliente, which the tests call
// directly. The file, the password and the decrypted key are never logged, echoed or kept beyond
// the protected columns.
//
// Blocking (database, vault): the dispatcher runs them as tasks. No state of their own; safe
// from several threads at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/comandos/manipulador.hpp"
#include "app/estado/estado.hpp"
#include "app/servicos/argumentos.hpp"
#include "base/resultado.hpp"

namespace quorvel::app {

// Longest `arquivo` accepted before decoding (Base64 of a file of at most 128 KiB, with room).
inline constexpr std::size_t kMaximoArquivoBase64 = 262'144;

// Checks, protects and stores the client's certificate, then audits certificado_cadastrado.
Resultado<void> salvar_certificado_cliente(Estado& estado, const std::string& login,
                                           std::int64_t cliente_id, std::string_view arquivo,
                                           std::string_view senha);

// Deletes the client's certificate, then audits certificado_removido.
Resultado<void> remover_certificado_cliente(Estado& estado, const std::string& login,
                                            std::int64_t cliente_id);

// clienteId, arquivo, senha: null.
RespostaComando certificado_salvar(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

// clienteId: null.
RespostaComando certificado_remover(Aplicacao& app, Estado& estado, const Argumentos& argumentos);

}  // namespace quorvel::app
