// The public lookups pointed at a fake HTTPS service, with a fake clock and a pacing state of
// their own.
#pragma once

#include <chrono>

#include "integracoes/configuracao.hpp"
#include "integracoes/consulta_publica.hpp"
#include "base/relogio.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::integracoes {

class AmbienteConsultaTeste {
  public:
    testes::ServidorHttpsFalso servidor;
    ConfiguracaoServicos configuracao;
    base::RelogioFalso relogio{std::chrono::system_clock::time_point(std::chrono::hours(480'000))};
    UltimaConsulta ultima;

    AmbienteConsultaTeste() {
        configuracao.url_cep = servidor.endereco();
        configuracao.url_cnpj = servidor.endereco();
        configuracao.ca_extra = servidor.caminho_ca();
    }

    AmbienteConsulta ambiente(bool demonstracao = false) {
        return AmbienteConsulta{configuracao, relogio, ultima, demonstracao};
    }

    // Moves the clock past the pacing interval, so that the next lookup may go ahead.
    void esperar_a_vez() { relogio.avancar(std::chrono::milliseconds(1'000)); }
};

}  // namespace quorvel::integracoes
