/*
 * Asks the platform for an update that fits this machine, records the finding, and separately
 * downloads, verifies and installs a package. A check runs from consultar_atualizacao through
 * verificar_atualizacao into the shared locked state, either on demand or from the periodic
 * thread. Installation takes the full offer that consultar_atualizacao returns, because the stored
 * finding carries just version, notes and the mandatory flag. In baixar_e_instalar the signature
 * must pass before the updater receives the file. Failures travel back as sentences for the user,
 * and the periodic task drops them.
 */
#include "app/servicos/atualizacao.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "integracoes/http.hpp"
#include "integracoes/minisign.hpp"
#include "so/programa.hpp"
#include "so/sinal.hpp"

namespace quorvel::app {

namespace {

using integracoes::AtualizacaoOferecida;

// The platform client's limits (trust anchors, user agent), with the update's time and cap.
integracoes::OpcoesHttp opcoes_atualizacao(const ClientePlataforma& plataforma,
                                           std::size_t limite) {
    // Works on a local copy, so the overrides below apply to this one request. `limite` is the
    // part that differs between callers: 1 MiB for the manifest, 256 MiB for the package.
    integracoes::OpcoesHttp opcoes = plataforma.opcoes_http();
    opcoes.tempo_total = kTempoAtualizacao;
    opcoes.somente_https = true;
    opcoes.limite_corpo = limite;
    opcoes.agente = "Quorvel/1.0.0";
    return opcoes;
}

// The package, written as it arrives into a private temporary file and digested on the way, so
// that it is never held in memory: the file and the digest its signature is checked against.
struct PacoteBaixado {
    so::ArquivoPacote arquivo;
    std::array<std::uint8_t, 64> resumo;
};

// Each chunk goes to both the digest and the file, so the digest covers the same bytes in the same
// order as the file. The result is handed out only for a complete 200 answer within the size
// limit.
Resultado<PacoteBaixado> baixar_pacote(const ClientePlataforma& plataforma,
                                       const std::string& url) {
    auto arquivo = so::ArquivoPacote::criar();
    if (!arquivo) return arquivo.falha();
    integracoes::ResumoMinisign resumo;
    bool gravado = true;
    integracoes::PedidoHttp pedido;
    pedido.url = url;
    auto opcoes = opcoes_atualizacao(plataforma, kLimitePacote);
    opcoes.max_redirecionamentos = 5;
    opcoes.corpo_de_erro_cortado = true;  // a refusal's body is not the package
    opcoes.destino_corpo = [&](std::string_view pedaco) {
        resumo.acrescentar({reinterpret_cast<const std::uint8_t*>(pedaco.data()), pedaco.size()});
        // Kept outside the callback so that a failed write can be told apart from a network
        // failure after the request ends.
        gravado = arquivo->escrever(pedaco);
        return gravado;
    };
    auto resposta = integracoes::executar_http(pedido, opcoes);
    // Tested before the response: a write failure is reported as such, whatever outcome the HTTP
    // call gives for it.
    if (!gravado) return falha(std::string("Não foi possível gravar o pacote baixado."));
    if (!resposta) {
        // There is no default case, so a compiler with switch warnings on points here when
        // FalhaHttp gains a value. The three grouped cases share the general sentence after the
        // switch.
        switch (resposta.erro()) {
            case integracoes::FalhaHttp::TamanhoDeclaradoExcessivo:
                return falha(std::string("O pacote passou do tamanho aceito."));
            case integracoes::FalhaHttp::CorpoInterrompido:
                return falha(std::string("O download do pacote ficou incompleto."));
            case integracoes::FalhaHttp::ClienteIndisponivel:
            case integracoes::FalhaHttp::PedidoInvalido:
            case integracoes::FalhaHttp::SemResposta:
                break;
        }
        return falha(std::string("O download do pacote não teve resposta."));
    }
    // The status comes before the size test, so a refusal whose long body was cut is still
    // reported with its HTTP number and not as an oversized package.
    if (resposta->status != 200)
        return falha("O download do pacote foi recusado (HTTP " + std::to_string(resposta->status) +
                     ").");
    if (resposta->corpo_excessivo) return falha(std::string("O pacote passou do tamanho aceito."));
    return PacoteBaixado{std::move(*arquivo), resumo.concluir()};
}

}  // namespace

std::string endereco_atualizacao(std::string_view base) {
    return integracoes::modelo_endereco_atualizacao(plataforma::sem_barra_final(base));
}

Resultado<std::optional<AtualizacaoOferecida>> consultar_atualizacao(
    const ClientePlataforma& plataforma, bool demonstracao, std::string_view versao_atual) {
    // Either source of demonstration mode is enough to end the check here, as a success with no
    // offer and before any request.
    if (demonstracao || plataforma.demonstracao()) return std::optional<AtualizacaoOferecida>();
    const std::string base = plataforma.base();
    if (base.empty()) return std::optional<AtualizacaoOferecida>();
    const std::string modelo = endereco_atualizacao(base);
    // The address is validated with its placeholders still in it, before the machine name is
    // looked up.
    if (!integracoes::endereco_absoluto_valido(modelo))
        return falha(std::string(kTextoEnderecoAtualizacaoInvalido));
    const auto maquina = so::nome_da_maquina();
    if (!maquina) return falha(std::string(kTextoMaquinaDesconhecida));

    integracoes::PedidoHttp pedido;
    pedido.url =
        integracoes::preencher_endereco_atualizacao(modelo, "linux", *maquina, versao_atual);
    pedido.cabecalhos.emplace_back("apikey", plataforma.chave_api());
    auto resposta =
        integracoes::executar_http(pedido, opcoes_atualizacao(plataforma, kLimiteManifesto));
    if (!resposta || resposta->corpo_excessivo)
        return falha(std::string(kTextoConsultaAtualizacaoFalhou));
    // Has to precede the test for 200, which would turn "nothing offered" into a failure.
    if (resposta->status == 204) return std::optional<AtualizacaoOferecida>();
    if (resposta->status != 200) return falha(std::string(kTextoConsultaAtualizacaoFalhou));
    // The same key selects the manifest entry and the offer; a machine name of "x86_64" gives
    // "linux-x86_64".
    const std::string alvo = "linux-" + *maquina;
    auto manifesto = integracoes::ler_manifesto_atualizacao(resposta->corpo, alvo);
    if (!manifesto) return falha(std::string(kTextoConsultaAtualizacaoFalhou));
    return integracoes::atualizacao_oferecida(*manifesto, versao_atual, alvo);
}

Resultado<std::optional<VersaoEncontrada>> verificar_atualizacao(
    const ClientePlataforma& plataforma, bool demonstracao, std::string_view versao_atual,
    base::Trava<EstadoAtualizacao>& estado) {
    auto consultada = consultar_atualizacao(plataforma, demonstracao, versao_atual);
    if (!consultada) return consultada.falha();
    std::optional<VersaoEncontrada> encontrada;
    if (*consultada)
        encontrada = VersaoEncontrada{(*consultada)->versao, (*consultada)->notas,
                                      (*consultada)->obrigatoria};
    // Reached with none as well, so a successful check that found nothing is also passed to the
    // state. The early return above keeps failures away from it.
    guardar_encontrada(estado, encontrada);
    return encontrada;
}

Resultado<void> baixar_e_instalar(const ClientePlataforma& plataforma,
                                  const AtualizacaoOferecida& oferecida,
                                  std::string_view chave_publica,
                                  const std::filesystem::path& pasta_programa,
                                  so::AtualizadorPrograma& atualizador) {
    // The key is parsed first, so an unusable one costs no download.
    auto chave = integracoes::ler_chave_minisign(chave_publica);
    if (!chave) return chave.falha();
    auto pacote = baixar_pacote(plataforma, oferecida.pacote.url);
    if (!pacote) return pacote.falha();
    // A value here is the reason for refusal; an empty optional means the signature matched.
    if (auto recusa = integracoes::conferir_resumo_minisign(pacote->resumo,
                                                            oferecida.pacote.assinatura, *chave))
        return falha(std::move(*recusa));
    // `pacote` owns the temporary file and stays in scope until the installer returns.
    return atualizador.instalar(pacote->arquivo.caminho(), pasta_programa, kArquivoDoPrograma);
}

std::optional<std::filesystem::path> pasta_do_programa(const Aplicacao& app) {
    if (!app.servicos.pasta_programa.empty())
        return std::filesystem::path(app.servicos.pasta_programa);
    // A program at "/opt/q/quorvel" gives "/opt/q"; a path with no parent part gives none.
    auto programa = so::caminho_do_programa();
    if (!programa || !programa->has_parent_path()) return std::nullopt;
    return programa->parent_path();
}

void repetir_verificacao(const so::ReceptorParada& parada,
                         std::chrono::steady_clock::duration primeira,
                         std::chrono::steady_clock::duration intervalo,
                         const std::function<void()>& verificar) {
    so::Sinal nunca;  // nothing wakes the task early
    auto espera = primeira;
    // Stop is noticed only while waiting, so a running check finishes first. With 60 s and 3600 s,
    // a first check that takes 30 s ends at 90 s and the next starts at 3690 s.
    while (so::esperar_primeiro(parada, nunca, espera) != so::Despertar::parada) {
        verificar();
        espera = intervalo;
    }
}

void iniciar_tarefa_atualizacao(Aplicacao& app, const Estado& estado) {
    // The task keeps its own stop signal: it runs for the life of the process.
    auto parada = std::make_shared<so::EmissorParada>();
    // The thread can outlast this call, so the lambda captures values and no reference to `app` or
    // `estado`. The folder is worked out here on the calling thread, and the version is copied
    // into a string of its own.
    app.execucao.em_thread_propria(
        "qv-atualizacao",
        [parada, pasta = pasta_do_programa(app), plataforma = estado.plataforma,
         demonstracao = estado.demonstracao, versao = std::string(app.contexto.identidade.versao),
         atualizacao = estado.estado_atualizacao] {
            // What an installation killed midway left beside the program folder goes first.
            if (pasta && !demonstracao) so::limpar_restos_de_atualizacao(*pasta);
            repetir_verificacao(
                parada->receptor(), kPrimeiraVerificacao, kIntervaloVerificacao, [&] {
                    (void)verificar_atualizacao(*plataforma, demonstracao, versao, *atualizacao);
                });
        });
}

}  // namespace quorvel::app
