/*
 * Checks that the calculator and a Java runtime are installed, launches the calculator as a child
 * process on a free local port and asks for its version until it answers or is given up. The start
 * task goes through iniciar_calculadora, lancar and sondar, and leaves its outcome in the shared
 * record as a phase with a text. Commands read that record through calculadora_pronta, which gives
 * them a copy to work with after the lock is released. parar_calculadora takes the process out of
 * the record, which also makes a probe still running give up.
 */
#include "app/estado/estado_calculadora.hpp"

#include <thread>
#include <utility>

#include "dominio/recurso.hpp"
#include "dominio/regras_texto.hpp"
#include "integracoes/calculadora.hpp"
#include "so/arquivos.hpp"

namespace quorvel::app {

namespace {

using Fase = EstadoCalculadora::Fase;

// Largest version answer accepted, in bytes: a body of exactly 65,536 is still read, one of 65,537
// counts as a failed try.
constexpr std::size_t kLimiteVersao = 65'536;

// The Java runtime of the installation: java.exe, or java as Linux names it.
std::optional<std::filesystem::path> java_da_instalacao(const std::filesystem::path& pasta) {
    for (const char* nome : {"java.exe", "java"}) {
        auto caminho = pasta / "jre" / "bin" / nome;
        if (so::e_arquivo(caminho)) return caminho;
    }
    return std::nullopt;
}

// Starts the runtime with the jar on a free port; records the process and the port.
std::optional<std::uint16_t> lancar(const std::filesystem::path& pasta,
                                    const std::filesystem::path& java,
                                    base::Trava<RegistroCalculadora>& registro) {
    // The port is chosen here and told to the calculator twice, as an argument and in the
    // environment. For port 8123 these are "--server.port=8123" and "SERVER_PORT=8123".
    auto porta = so::porta_local_livre();
    if (!porta) return std::nullopt;
    const std::string numero = std::to_string(*porta);
    auto processo = so::Processo::iniciar(
        java, {"-jar", (pasta / "api-regime-geral.jar").string(), "--server.port=" + numero},
        {"SERVER_PORT=" + numero}, pasta);
    if (!processo) return std::nullopt;
    auto guarda = registro.travar();
    if (!guarda) return std::nullopt;  // the process ends with its handle
    (*guarda)->processo = std::move(*processo);
    (*guarda)->porta = *porta;
    return porta;
}

// Whether the recorded process can still be watched and has not ended.
bool processo_vivo(base::Trava<RegistroCalculadora>& registro) {
    auto guarda = registro.travar();
    if (!guarda || !(*guarda)->processo) return false;
    auto terminou = (*guarda)->processo->terminou();
    // terminou() may give no answer. That counts as not alive here and as not ended in
    // processo_terminou, so the two functions are not opposites: with no answer, both return
    // false.
    return terminou && !*terminou;
}

// After a failed try: give up only when the process is known to have ended.
bool processo_terminou(base::Trava<RegistroCalculadora>& registro) {
    auto guarda = registro.travar();
    if (!guarda || !(*guarda)->processo) return false;
    auto terminou = (*guarda)->processo->terminou();
    return terminou && *terminou;
}

// One try: the version text of a calculator that answered, or none.
std::optional<std::string> versao_da_calculadora(std::uint16_t porta) {
    auto corpo =
        integracoes::consultar_calculadora(integracoes::kCaminhoVersaoCalculadora, {}, porta);
    if (!corpo || corpo->size() > kLimiteVersao) return std::nullopt;
    auto versao = integracoes::ler_versao_api(*corpo);
    if (!versao) return std::nullopt;
    std::string app = dominio::resumir_texto(versao->versao_app, 40);
    // An empty program version makes the try fail, but an empty database version does not.
    // Versions "1.2" and "34" give "1.2 / 34".
    if (app.empty()) return std::nullopt;
    return app + " / " + dominio::resumir_texto(versao->versao_db, 40);
}

// Ends the process before recording the failure. Each call takes the lock for itself, so the
// caller must not be holding it.
void desistir(base::Trava<RegistroCalculadora>& registro) {
    parar_calculadora(registro);
    definir_situacao_calculadora(registro,
                                 {Fase::falhou, std::string(kTextoCalculadoraNaoIniciou)});
}

void sondar(base::Trava<RegistroCalculadora>& registro, std::uint16_t porta,
            const LancamentoCalculadora& lancamento) {
    for (int tentativa = 0; tentativa < lancamento.tentativas; ++tentativa) {
        // The pause comes before the try because a process just launched needs time to start
        // listening. With the defaults, 60 tries of 1000 ms, a calculator that keeps running
        // without answering is given up after at least 60 seconds, plus the time of the requests.
        std::this_thread::sleep_for(lancamento.pausa);
        if (!processo_vivo(registro)) break;
        if (auto versao = versao_da_calculadora(porta)) {
            definir_situacao_calculadora(registro, {Fase::pronta, std::move(*versao)});
            return;
        }
        // Without this check, a process that ended during the request would be noticed only after
        // another pause.
        if (processo_terminou(registro)) break;
    }
    desistir(registro);
}

}  // namespace

void definir_situacao_calculadora(base::Trava<RegistroCalculadora>& registro,
                                  EstadoCalculadora situacao) {
    if (auto guarda = registro.travar()) (*guarda)->situacao = std::move(situacao);
}

Resultado<CalculadoraPronta> calculadora_pronta(base::Trava<RegistroCalculadora>& registro,
                                                bool com_classificacoes) {
    auto guarda = registro.travar();
    if (!guarda) return falha(std::string(integracoes::kTextoCalculadoraIndisponivel));
    // This reference is valid only while the guard lives, so everything returned below is a copy.
    const RegistroCalculadora& r = **guarda;
    switch (r.situacao.fase) {
        case Fase::iniciando:
            return falha(std::string(kTextoCalculadoraIniciando));
        case Fase::ausente:
        case Fase::falhou:
            return falha(r.situacao.texto);
        case Fase::pronta:
            break;
    }
    CalculadoraPronta pronta{r.porta, r.situacao.texto, std::nullopt};
    // Stays none, even when asked for, until a first query has stored the list.
    if (com_classificacoes) pronta.classificacoes = r.classificacoes;
    return pronta;
}

LancamentoCalculadora lancamento_padrao() {
    LancamentoCalculadora lancamento;
    lancamento.ligado = dominio::recursos_liberados();
    return lancamento;
}

void iniciar_calculadora(std::filesystem::path pasta,
                         std::shared_ptr<base::Trava<RegistroCalculadora>> registro) {
    iniciar_calculadora(std::move(pasta), std::move(registro), lancamento_padrao());
}

void iniciar_calculadora(std::filesystem::path pasta,
                         std::shared_ptr<base::Trava<RegistroCalculadora>> registro,
                         const LancamentoCalculadora& lancamento) {
    if (!so::e_arquivo(pasta / "api-regime-geral.jar") ||
        !so::e_arquivo(pasta / "calculadora" / "db" / "calculadora-pro.db")) {
        definir_situacao_calculadora(*registro,
                                     {Fase::ausente, std::string(kTextoCalculadoraAusente)});
        return;
    }
    auto java = java_da_instalacao(pasta);
    if (!java) {
        definir_situacao_calculadora(*registro, {Fase::ausente, std::string(kTextoJavaAusente)});
        return;
    }
    // Checked after the files and Java, so a missing installation is reported with its own reason
    // even when the launch is off.
    if (!lancamento.ligado) {
        definir_situacao_calculadora(
            *registro, {Fase::ausente, std::string(kTextoCalculadoraForaDestaVersao)});
        return;
    }
    auto porta = lancar(pasta, *java, *registro);
    if (!porta) {
        desistir(*registro);
        return;
    }
    sondar(*registro, *porta, lancamento);
}

void parar_calculadora(base::Trava<RegistroCalculadora>& registro) {
    auto guarda = registro.travar();
    if (!guarda) return;
    // The exchange leaves the record without a process, so a second stop finds nothing to end. The
    // guard lives until the return, which keeps the lock held during encerrar().
    auto processo = std::exchange((*guarda)->processo, std::nullopt);
    if (processo) processo->encerrar();
}

}  // namespace quorvel::app
