// quorvel-janela-teste: the program's real window (GTK, WebKitGTK, the X11 desktop) built for the
// real-window flow of remote support (ui/e2e/janela-suporte.fluxo.ts), never shipped. It is the
// program itself, started the same way (app/inicio/opcoes_janela.hpp) and linked from the same
// libraries; it differs in two things only:
//  - the service settings: the maker's platform is quorvel-plataforma-falsa at
//    https://127.0.0.1:QV_JANELA_PORTA (its human-check page too, one already solved), trusted
//    through the authority file QV_JANELA_CA, both
//    compiled in (the build writes them to quorvel-janela-teste.json for the flow); like the
//    program, it reads no settings from the environment. The web view trusts that authority for
//    127.0.0.1 too (the page's realtime socket): at start the program takes the certificate the
//    fake presents, checked against the authority file for that address, and allows exactly that
//    certificate for that host in the web context (webkit_web_context_allow_tls_certificate_for_
//    host); verification stays on for every other certificate and host;
//  - the test's way into the main window's page: each line read on standard input,
//    {"id":N,"js":"<body of an async function>"}, runs in the page; its result is written to
//    standard output as one line, {"id":N,"ok":<value>} or {"id":N,"erro":"<text>"}. Once
//    standard input is closed the program ends.
#include <gio/gio.h>
#include <webkit2/webkit2.h>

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
    // The human check before a code: the fake's page, which goes straight to its token.
    c.url_confirmacao = c.url_plataforma + "/confirmacao";
    return c;
}

// The certificate the fake platform presents on 127.0.0.1:QV_JANELA_PORTA, once its chain checks
// against the authority file for that address (the handshake fails otherwise); null with the
// reason in `erro` when it can't be had (the fake not running yet, say).
GTlsCertificate* certificado_da_plataforma(std::string& erro) {
    GError* e = nullptr;
    GTlsCertificate* certificado = nullptr;
    GTlsDatabase* autoridade = g_tls_file_database_new(QV_JANELA_CA, &e);
    GSocketClient* cliente = g_socket_client_new();
    GSocketConnection* conexao = nullptr;
    GIOStream* tls = nullptr;
    GSocketConnectable* identidade = g_network_address_new("127.0.0.1", QV_JANELA_PORTA);
    if (autoridade)
        conexao =
            g_socket_client_connect_to_host(cliente, "127.0.0.1", QV_JANELA_PORTA, nullptr, &e);
    if (conexao) tls = g_tls_client_connection_new(G_IO_STREAM(conexao), identidade, &e);
    if (tls) {
        g_tls_connection_set_database(G_TLS_CONNECTION(tls), autoridade);
        if (g_tls_connection_handshake(G_TLS_CONNECTION(tls), nullptr, &e)) {
            certificado = g_tls_connection_get_peer_certificate(G_TLS_CONNECTION(tls));
            if (certificado) g_object_ref(certificado);
        }
        g_io_stream_close(tls, nullptr, nullptr);
    }
    if (e) {
        erro = e->message;
        g_error_free(e);
    } else if (!certificado) {
        erro = "a plataforma não apresentou certificado";
    }
    if (tls) g_object_unref(tls);
    if (conexao) g_object_unref(conexao);
    g_object_unref(identidade);
    g_object_unref(cliente);
    if (autoridade) g_object_unref(autoridade);
    return certificado;
}

// Lets the web view reach the fake platform on 127.0.0.1 (its realtime socket), as the program's
// own client does through the authority file.
void confiar_na_plataforma() {
    std::string erro;
    GTlsCertificate* certificado = certificado_da_plataforma(erro);
    if (!certificado) {
        std::fprintf(stderr, "quorvel-janela-teste: sem o certificado da plataforma falsa: %s\n",
                     erro.c_str());
        return;
    }
    webkit_web_context_allow_tls_certificate_for_host(webkit_web_context_get_default(), certificado,
                                                      "127.0.0.1");
    g_object_unref(certificado);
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
    opcoes.criar_shell = [criar = std::move(opcoes.criar_shell)] {
        auto shell = criar();
        confiar_na_plataforma();
        return shell;
    };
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
