// The one outbound HTTP client of the program, over libcurl. Every integration goes through
// executar_http(): it applies the given limits to the call (time-outs, redirects, HTTPS only, a
// body cap enforced while receiving, the fixed user agent, extra trust anchors added to the
// system's, an optional client certificate held in memory), sends one request and tells apart
// the ways it can end:
//   - no answer at all (connection, name, TLS, time-out before the reply, refused redirect);
//   - a reply declaring a body length above the cap (refused before the body is read);
//   - a reply whose body broke off mid-transfer (connection closed early, time-out);
//   - a reply whose undeclared body passed the cap (receiving stopped; status and headers kept);
//   - a normal reply: status, headers and body.
// A header that can't be sent as one line (a CR, LF or NUL in its name or value) fails the call
// before anything is sent. Certificate verification is never switched off.
//
// What is costly is kept across calls: the system's trust anchors are read once, and the store
// made of them and of each set of extra anchors is built once and shared; handles are kept with
// their open connections and TLS sessions, each serving only calls with the same anchors, so a
// connection is only ever reused by a call that trusts what it was verified against. A call with
// a client certificate gets a handle of its own, dropped with its connections when it ends, so
// the certificate never reaches a connection or session of another call.
//
// Safe to call from several threads at once; each call blocks until its transfer ends, so it
// belongs on the blocking pool.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::integracoes {

using Cabecalhos = std::vector<std::pair<std::string, std::string>>;

struct OpcoesHttp {
    // For the whole request, reply body included.
    std::chrono::milliseconds tempo_total{10'000};
    std::chrono::milliseconds tempo_conexao{6'000};
    // Refuses plain-HTTP addresses, also as the target of a redirect.
    bool somente_https = true;
    // Redirects followed in a row; 0 means none is followed (the 3xx is the reply).
    long max_redirecionamentos = 10;
    // Bytes of body kept; more than this is refused (declared) or cut and marked (undeclared).
    std::size_t limite_corpo = 262'144;
    // Reads the body to its end whatever its declared or actual length, keeping at most
    // limite_corpo + 1 bytes (corpo_excessivo marks a longer one), so that the caller judges the
    // length after the whole body arrived; a failure while reading is CorpoInterrompido. The
    // body of a final status outside 200 to 299 is then not read at all.
    bool ler_corpo_inteiro = false;
    // For a final status outside 200 to 299, a body longer than the cap (declared or not) is
    // neither refused nor read past the cap: the reply comes back with corpo_excessivo set, so
    // that the caller decides by its status.
    bool corpo_de_erro_cortado = false;
    // When set, the kept body goes to this function piece by piece as it arrives instead of into
    // `corpo` (which stays empty), under the same cap; returning false stops the transfer
    // (CorpoInterrompido). Only for ler_corpo_inteiro false.
    std::function<bool(std::string_view)> destino_corpo;
    // Empty: no User-Agent header.
    std::string agente = "Quorvel/1.0.0";
    // Goes straight to the host, whatever proxy the system or the environment names.
    bool sem_proxy = false;
    // Sends no Accept header of libcurl's own.
    bool sem_accept = false;
    // PEM file of trust anchors added to the system's; empty for none.
    std::string ca_extra;
    // PEM text of further trust anchors added to the system's, from memory; empty for none.
    std::string ca_extra_pem;
    // Client identity in PEM, from memory; both empty for none.
    std::string certificado_cliente_pem;
    std::string chave_cliente_pem;
};

struct PedidoHttp {
    std::string metodo = "GET";
    std::string url;
    Cabecalhos cabecalhos;
    std::string corpo;
};

struct RespostaHttp {
    std::uint16_t status = 0;
    // Headers of the final reply, names in lower case, in the order received.
    Cabecalhos cabecalhos;
    std::string corpo;
    // True when a body without a declared length passed the cap (or, with corpo_de_erro_cortado,
    // an error status's body of any length did): receiving stopped and corpo holds only its
    // beginning.
    bool corpo_excessivo = false;

    // The first header of that name (lower case), if any.
    std::optional<std::string> cabecalho(std::string_view nome) const;
};

enum class FalhaHttp {
    ClienteIndisponivel,        // the client could not be built (libcurl or trust anchors)
    PedidoInvalido,             // a header that can't be sent; nothing was sent
    SemResposta,                // nothing answered: connection, TLS, time-out, refused redirect
    TamanhoDeclaradoExcessivo,  // the reply declared a body longer than the cap
    CorpoInterrompido,          // the reply began but its body did not arrive whole
};

// Sends one request under the given limits.
Resultado<RespostaHttp, FalhaHttp> executar_http(const PedidoHttp& pedido,
                                                 const OpcoesHttp& opcoes);

}  // namespace quorvel::integracoes
