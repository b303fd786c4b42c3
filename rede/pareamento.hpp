// The station's side of pairing with an office server: reading the code and the address the user
// typed, and the two-step handshake (a new identity, the key exchange keyed by the code, both
// proofs) over two TLS connections, the second pinned to the certificate the first one saw.
// Nothing is stored here: the caller stores what a successful handshake gives.
//
// Blocking (the requests go through the runtime's event loop; never call it from one of its
// threads). Safe from several threads at once.
#pragma once

#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "rede/cliente.hpp"
#include "rede/identidade.hpp"
#include "rede/protocolo.hpp"
#include "so/execucao.hpp"

namespace quorvel::rede {

inline constexpr std::uint16_t kPortaPadrao = 47800;

// The six ASCII digits of a typed code, once every white space character and "-" is removed;
// CodigoMalFormado for anything else.
Resultado<std::string, ErroRede> normalizar_codigo(std::string_view codigo);

// A typed server address as "host:port" (host in lower case) or "[v6]:port" (the address in its
// compressed lower-case form); the port 47800 when none is given. EnderecoInvalido when the trimmed
// text is not 1 to 100 bytes, the host is not 1 to 63 ASCII letters, digits, "." and "-" that
// neither begin nor end with "." or "-", the bracketed address does not parse, or the port is not
// one porta_do_texto takes.
Resultado<std::string, ErroRede> normalizar_endereco(std::string_view endereco);

// What a successful handshake leaves: this station's new identity, the server's fingerprint, its
// name as it sent it and the station id it gave.
struct PareamentoFeito {
    IdentidadeRede identidade;
    std::string impressao_servidor;
    std::string nome_servidor;
    std::string estacao_id;
};

// Pairs with the server at `endereco` (normalised) using `codigo` (normalised), presenting the
// station's name `nome`. Errors: IdentidadeFalhou, the client's errors for each request
// (SemResposta, CodigoRecusado, Recusado with the server's text, ...), RespostaInvalida for a
// malformed reply, ServidorTrocado when the second connection meets another certificate or the
// server's proof does not hold.
Resultado<PareamentoFeito, ErroRede> parear_com_servidor(so::Execucao& execucao,
                                                         const std::string& endereco,
                                                         const std::string& codigo,
                                                         const std::string& nome,
                                                         PrazosCliente prazos = {});

}  // namespace quorvel::rede
