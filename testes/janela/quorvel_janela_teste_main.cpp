// quorvel-janela-teste: the program's real window (GTK, WebKitGTK, the X11 desktop) built for the
// real-window flow of remote support (ui/e2e/janela-suporte.fluxo.ts), never shipped. It is the
// program itself, started the same way (app/inicio/opcoes_janela.hpp) and linked from the same
// libraries; it differs in two things only:
//  - the service settings: the maker's platform is quorvel-plataforma-falsa at
//    https://127.0.0.1:QV_JANELA_PORTA, trusted through the authority file QV_JANELA_CA, both
//    compiled in (the build writes them to quorvel-janela-teste.json for the flow); like the
//    program, it reads no settings from the environment;
//  - the test's way into the main window's page: each line read on standard input,
//    {"id":N,"js":"<body of an async function>"}, runs in the page; its result is written to
//    standard output as one line, {"id":N,"ok":<value>} or {"id":N,"erro":"<text>"}. Once
//    standard input is closed the program ends.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <utility>

#include "app/inicio/opcoes_janela.hpp"
#include "integracoes/configuracao.hpp"

namespace {

using namespace quorvel;

constexpr const char* kMarca = "__quorvel_teste";

integracoes::ConfiguracaoServicos servicos_de_teste() {
    integracoes::ConfiguracaoServicos c = integracoes::configuracao_compilada();
    c.url_plataforma = "https://127.0.0.1:" + std::to_string(QV_JANELA_PORTA);
    c.chave_plataforma = "chave-de-teste";
    c.ca_extra = QV_JANELA_CA;
    return c;
}

std::mutex mutex_saida;

void escrever(const std::string& linha) {
    std::lock_guard<std::mutex> l(mutex_saida);
    std::fwrite(linha.data(), 1, linha.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The test's code, run as an async function whose outcome the page hands back as a message.
std::string envolver(const nlohmann::json& id, const std::string& js) {
    const std::string marca = nlohmann::json(kMarca).dump();
    return "(async () => { let r; try { r = {id: " + id.dump() + ", ok: await (async () => {\n" +
           js + "\n})()}; } catch (e) { r = {id: " + id.dump() +
           ", erro: String((e && e.stack) || e)}; } if (r.ok === undefined) r.ok = null; "
           "window.webkit.messageHandlers.quorvel.postMessage({[" +
           marca + "]: r}); })();";
}

// Reads the test's lines until standard input is closed, then ends the program.
void ler_pedidos(app::Aplicacao& app) {
    for (std::string linha; std::getline(std::cin, linha);) {
        const auto pedido = nlohmann::json::parse(linha, nullptr, false);
        if (!pedido.is_object() || !pedido.contains("js") || !pedido["js"].is_string()) {
            escrever(nlohmann::json{{"id", nullptr}, {"erro", "pedido ilegível"}}.dump());
            continue;
        }
        std::string codigo = envolver(pedido.value("id", nlohmann::json()), pedido["js"]);
        app.shell.postar([&app, codigo = std::move(codigo)] {
            if (so::JanelaApp* janela = app.shell.janela(app.contexto.janela.rotulo))
                janela->executar_script(codigo);
        });
    }
    app.shell.sair(0);
}

}  // namespace

int main(int argc, char** argv) {
    app::OpcoesProcesso opcoes = app::opcoes_da_janela(argc, argv);
    opcoes.servicos = servicos_de_teste;
    opcoes.conteudo = [conteudo = std::move(opcoes.conteudo)](app::Aplicacao& aplicacao) {
        so::ConteudoWeb c = conteudo(aplicacao);
        // The replies of the test's code go to standard output; every other message to the
        // program, as in the program.
        c.receber = [receber = std::move(c.receber)](so::MensagemPagina mensagem) {
            const auto corpo = nlohmann::json::parse(mensagem.corpo, nullptr, false);
            if (corpo.is_object() && corpo.contains(kMarca)) {
                escrever(corpo[kMarca].dump());
                mensagem.responder({true, "null"});
            } else {
                receber(std::move(mensagem));
            }
        };
        std::thread(ler_pedidos, std::ref(aplicacao)).detach();
        return c;
    };
    app::executar_processo(argc, argv, std::move(opcoes));
}
