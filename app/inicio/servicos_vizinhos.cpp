/*
 * Passes the start-up's requests to the data layer's functions of the same names and hands their
 * results back unchanged, errors included. It keeps no state between calls.
 */
#include "app/inicio/servicos_vizinhos.hpp"

#include "dados/demonstracao.hpp"
#include "dados/loja.hpp"
#include "dados/obrigacoes.hpp"

namespace quorvel::app {

Resultado<dados::ResultadoGeracao, dados::ErroDados> gerar_obrigacoes_atuais(
    dados::Banco& banco, const base::Relogio& relogio) {
    // The day is fixed here from the clock, so a process that runs past midnight gets the new day
    // only by calling again.
    return dados::gerar_obrigacoes_atuais(banco, dominio::data_de_hoje(relogio));
}

Resultado<std::shared_ptr<dados::Banco>, dados::ErroDados> abrir_banco_demonstracao(
    base::Relogio& relogio) {
    // Without the dados:: qualifier this name would find the enclosing function and recurse
    // without end.
    return dados::abrir_banco_demonstracao(relogio);
}

Resultado<void, dados::ErroDados> atualizar_datas_demonstracao(dados::Banco& banco,
                                                               const dominio::Data& hoje) {
    return dados::atualizar_datas_demonstracao(banco, hoje);
}

std::optional<EstadoSelo> conferir_selo_usuarios(dados::Banco& banco,
                                                 const std::filesystem::path& pasta_dados,
                                                 const std::string& computador) {
    return dados::conferir_selo_usuarios(banco, pasta_dados, computador);
}

Resultado<std::uint32_t, dados::ErroDados> ler_tempo_sessao(dados::Banco& banco) {
    return dados::ler_tempo_sessao(banco);
}

}  // namespace quorvel::app
