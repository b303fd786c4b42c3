#include "app/inicio/processo.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/estado/aplicacao.hpp"
#include "app/estado/contexto.hpp"
#include "app/estado/estado.hpp"
#include "app/inicio/configuracao.hpp"
#include "app/inicio/entrada.hpp"
#include "app/transporte/interface_embutida.hpp"
#include "integracoes/provedores_openssl.hpp"
#include "rede/navegador_avahi.hpp"
#include "rede/publicador_avahi.hpp"
#include "so/ambiente.hpp"
#include "so/arquivos.hpp"
#include "so/execucao.hpp"
#include "so/memoria.hpp"
#include "so/programa.hpp"
#include "so/reinicio.hpp"
#include "so/relogio.hpp"

namespace quorvel::app {

namespace {

constexpr std::size_t kPilhaDoContexto = 8 * 1024 * 1024;
// How long a restart waits for the database connections still lent to running tasks.
constexpr auto kEsperaFecharBanco = std::chrono::seconds(30);

[[noreturn]] void terminar(int codigo) {
    std::fflush(stdout);
    std::fflush(stderr);
    // Tasks of the runtime may still run: the process ends without unwinding under them.
    std::_Exit(codigo);
}

[[noreturn]] void terminar_com(int codigo, const std::string& texto) {
    std::fprintf(stderr, "%s\n", texto.c_str());
    terminar(codigo);
}

// Removes every variable of the web view: all names are collected first, then removed in the
// order of the environment.
Resultado<void> limpar_ambiente_webview() {
    std::vector<std::string> nomes;
    for (auto& nome : so::nomes_do_ambiente())
        if (e_variavel_webview2(nome)) nomes.push_back(std::move(nome));
    for (const auto& nome : nomes)
        if (auto r = so::remover_variavel(nome); !r) return r;
    return {};
}

so::DefinicaoJanela definicao_da_janela(const JanelaInicial& janela) {
    so::DefinicaoJanela d;
    d.rotulo = std::string(janela.rotulo);
    d.titulo = std::string(janela.titulo);
    d.largura = janela.largura;
    d.altura = janela.altura;
    d.largura_minima = janela.largura_minima;
    d.altura_minima = janela.altura_minima;
    d.redimensionavel = janela.redimensionavel;
    d.centralizada = janela.centralizada;
    d.visivel = janela.visivel;
    d.icone_png = icone_do_programa();
    return d;
}

}  // namespace

void executar_processo(int argc, char** argv, OpcoesProcesso opcoes) {
    // The environment and the allocator, before any thread exists.
    so::preparar_ambiente_webkit();
    so::ajustar_alocador();
    integracoes::carregar_provedores_openssl();
    if (auto limpo = limpar_ambiente_webview(); !limpo)
        terminar_com(101, "O ambiente do processo não pôde ser preparado: " + limpo.erro());
    integracoes::ConfiguracaoServicos servicos = opcoes.servicos();

    // The start-with-session entry starts the program in the tray.
    so::InicioComSessao inicio_com_sessao("org.telmaris.quorvel", "Quorvel", {"--bandeja"});

    // The application context, on a thread of its own with an 8 MiB stack.
    std::optional<ContextoAplicacao> contexto;
    try {
        auto criada = so::executar_com_pilha(kPilhaDoContexto,
                                             [&] { contexto.emplace(criar_contexto(servicos)); });
        if (!criada) terminar_com(101, criada.erro());
    } catch (const std::exception& e) {
        terminar_com(101,
                     std::string("O contexto da aplicação falhou durante a criação: ") + e.what());
    } catch (...) {
        terminar_com(101, "O contexto da aplicação falhou durante a criação.");
    }

    // The application: window shell, runtime and main window.
    auto shell = opcoes.criar_shell();
    if (!shell) terminar_com(1, "O Quorvel não conseguiu iniciar: " + shell.erro());
    so::Execucao execucao;
    std::vector<std::string> argumentos(argv, argv + argc);
    so::ReinicioPeloShell reinicio(**shell, opcoes.relancar_ao_reiniciar);
    Aplicacao app(**shell, execucao, so::relogio_do_sistema(), so::arquivos_do_sistema(),
                  std::move(*contexto), std::move(servicos), std::move(argumentos),
                  std::move(inicio_com_sessao), reinicio);
    if (opcoes.dispositivos) app.dispositivos = opcoes.dispositivos();
    app.publicador_mdns = rede::publicador_avahi();
    app.navegador_mdns = rede::navegador_avahi();
    so::ConteudoWeb conteudo = opcoes.conteudo ? opcoes.conteudo(app) : so::ConteudoWeb{};
    if (auto janela =
            app.shell.criar_janela(definicao_da_janela(app.contexto.janela), std::move(conteudo));
        !janela)
        terminar_com(1, "O Quorvel não conseguiu iniciar: " + janela.erro());

    // The event loop: the set-up first, then events until the application ends.
    int codigo = app.shell.executar([&] {
        if (auto configurada = configurar_aplicacao(app); !configurada) {
            std::fprintf(stderr, "%s\n", configurada.erro().c_str());
            app.shell.sair(1);
            return;
        }
        if (opcoes.depois_da_configuracao) opcoes.depois_da_configuracao(app);
    });

    // Exit (also after a failed set-up): the calculator this run started is stopped, when the
    // state that records it was registered.
    if (auto estado = app.estado()) parar_calculadora(*estado->estado_calculadora);

    // A restart: the database closed, then the new instance, which starts once this one ended.
    if (reinicio.pedido()) {
        if (auto estado = app.estado(); estado && estado->banco)
            (void)estado->banco->fechar(kEsperaFecharBanco);
        if (reinicio.relancar()) {
            // The program file of the program folder, by the full path fixed at start: after an
            // update the running file lies in the kept old folder.
            const auto programa = so::caminho_do_programa();
            if (auto iniciado = so::iniciar_depois_do_fim(
                    programa.value_or(std::filesystem::path()), app.argumentos);
                !iniciado)
                std::fprintf(stderr, "O Quorvel não conseguiu reiniciar: %s\n",
                             iniciado.erro().c_str());
        }
    }
    terminar(codigo);
}

}  // namespace quorvel::app
