// What the public CEP and CNPJ lookups share: the pacing that keeps lookups at least one whole
// second apart (one moment and one lock for both lookups), the HTTPS GET with its fixed limits
// and failure sentences, the clean-up of a reply's text fields, and the environment a lookup
// runs in.
//
// The pacing lock is held only to compare and record the moment, never during a request.
// Everything here is safe to use from several threads at once; obter_resposta_consulta blocks
// for up to 10 seconds, so it belongs on the blocking pool.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/relogio.hpp"
#include "base/resultado.hpp"
#include "base/trava.hpp"
#include "integracoes/configuracao.hpp"

namespace quorvel::integracoes {

// Largest reply body a lookup reads (256 KiB).
inline constexpr std::size_t kLimiteRespostaConsulta = 262'144;

// The monotonic moment of the last lookup that passed the pacing; none before the first.
using UltimaConsulta = base::Trava<std::optional<std::chrono::steady_clock::time_point>>;

// The one pacing state of the process, shared by both lookups.
UltimaConsulta& ultima_consulta_do_processo();

// What a lookup needs besides its argument.
struct AmbienteConsulta {
    const ConfiguracaoServicos& configuracao;
    const base::Relogio& relogio;
    UltimaConsulta& ultima_consulta;
    bool demonstracao = false;
};

// Lets the lookup go ahead and records its moment, or answers "Consulta indisponível agora."
// (lock unusable) or "Aguarde um instante entre uma consulta e outra." (less than one whole
// second since the last lookup that went ahead; the recorded moment then stays).
Resultado<void> exigir_intervalo_consulta(UltimaConsulta& ultima, const base::Relogio& relogio);

struct RespostaConsulta {
    std::uint16_t status = 0;
    // The body; one that came without a declared length and passed the limit holds only its
    // first kLimiteRespostaConsulta + 1 bytes, so the readers refuse it as too long.
    std::string corpo;
};

// One GET to an absolute HTTPS address: 10 s for everything, 6 s to connect, HTTPS only (also
// for redirects, at most 10 in a row), user agent "Quorvel/1.0.0", trust anchors of the system
// plus `ca_extra` (a PEM file; empty for none). Any status is a reply; a failure is one of the
// sentences: "Sem conexão com a internet.", "Sem conexão com o serviço de consulta. Preencha à
// mão ou tente de novo.", "Resposta grande demais do serviço de consulta." (declared length
// over the limit), "A consulta foi interrompida. Tente de novo.".
Resultado<RespostaConsulta> obter_resposta_consulta(const std::string& endereco,
                                                    const std::string& ca_extra);

// A reply's text: white space runs folded to one space and the ends trimmed, control
// characters (below U+0020, U+007F to U+009F) dropped, cut to its first `maximo` characters;
// none when nothing is left.
std::optional<std::string> limpar_campo_consulta(const std::optional<std::string>& texto,
                                                 std::size_t maximo);

}  // namespace quorvel::integracoes
