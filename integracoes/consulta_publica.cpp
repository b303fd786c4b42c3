/*
 * Holds the steps a public lookup goes through: pass the pacing check, make the GET, then clean
 * the text fields taken from the reply. The pacing moment is the one piece of shared state and
 * sits behind a lock, while the request and the clean-up work on their own values. Failures come
 * back as sentences ready for the user.
 */
#include "integracoes/consulta_publica.hpp"

#include "dominio/regras_texto.hpp"
#include "dominio/texto.hpp"
#include "integracoes/http.hpp"

namespace quorvel::integracoes {

namespace {

std::string_view frase_da_falha(FalhaHttp falha) {
    switch (falha) {
        case FalhaHttp::ClienteIndisponivel:
            return "Sem conexão com a internet.";
        case FalhaHttp::TamanhoDeclaradoExcessivo:
            return "Resposta grande demais do serviço de consulta.";
        case FalhaHttp::CorpoInterrompido:
            return "A consulta foi interrompida. Tente de novo.";
        case FalhaHttp::PedidoInvalido:
        case FalhaHttp::SemResposta:
            break;
    }
    return "Sem conexão com o serviço de consulta. Preencha à mão ou tente de novo.";
}

}  // namespace

UltimaConsulta& ultima_consulta_do_processo() {
    // A function-local static is built on first use, and C++ makes that first use thread-safe.
    static UltimaConsulta ultima;
    return ultima;
}

Resultado<void> exigir_intervalo_consulta(UltimaConsulta& ultima, const base::Relogio& relogio) {
    auto guarda = ultima.travar();
    if (!guarda) return falha("Consulta indisponível agora.");
    const auto agora = relogio.agora_monotonico();
    auto& registrada = **guarda;
    // With a lookup recorded at 5.0 s, a call at 5.9 s is refused and the record stays at 5.0 s,
    // so a call at 6.0 s passes. Recording refused calls too would let repeated clicks push the
    // wait forward.
    if (registrada && agora - *registrada < std::chrono::seconds(1)) {
        return falha("Aguarde um instante entre uma consulta e outra.");
    }
    // Recorded before the request is made, so a lookup that fails later still counts for the
    // pacing.
    registrada = agora;
    return {};
}

Resultado<RespostaConsulta> obter_resposta_consulta(const std::string& endereco,
                                                    const std::string& ca_extra) {
    OpcoesHttp opcoes;
    opcoes.tempo_total = std::chrono::seconds(10);
    opcoes.tempo_conexao = std::chrono::seconds(6);
    opcoes.somente_https = true;
    opcoes.max_redirecionamentos = 10;
    opcoes.limite_corpo = kLimiteRespostaConsulta;
    opcoes.agente = "Quorvel/1.0.0";
    opcoes.ca_extra = ca_extra;

    PedidoHttp pedido;
    pedido.url = endereco;
    auto resposta = executar_http(pedido, opcoes);
    if (!resposta) return falha(std::string(frase_da_falha(resposta.erro())));
    // A body past the limit already holds more bytes than the limit: the readers refuse it.
    return RespostaConsulta{resposta->status, std::move(resposta->corpo)};
}

std::optional<std::string> limpar_campo_consulta(const std::optional<std::string>& texto,
                                                 std::size_t maximo) {
    if (!texto) return std::nullopt;
    // Cleaning comes before cutting, so dropped characters don't use up the `maximo` allowance.
    std::string limpo = dominio::primeiros_caracteres(dominio::limpar_texto(*texto), maximo);
    if (limpo.empty()) return std::nullopt;
    return limpo;
}

}  // namespace quorvel::integracoes
