// The bridge of the windows' pages: the files it serves, the checks every call passes before
// the dispatcher, the window and event operations, and where a window may navigate.
#include "app/transporte/ponte_web.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/transporte/comandos_permitidos.hpp"
#include "app/transporte/interface_embutida.hpp"
#include "app/transporte/tabela_interface.hpp"
#include "dominio/hash.hpp"
#include "so/shell_sem_tela.hpp"

namespace quorvel::app {
namespace {

// The origin given to the bridge and also used as the sender's origin in calls that should pass
// the origin check.
constexpr std::string_view kPropria = kOrigemDaInterface;

// An application over the screenless shell with both windows open, and a bridge whose
// dispatcher and system opener are recorded instead of run.
struct PonteDeTeste {
    // Members are built in this order, so the shell, execution and clock exist before app receives
    // them, and they outlive it. ponte comes last because it is built over app, and its reference
    // is dropped first.
    so::ShellSemTela shell;
    so::Execucao execucao{1, 2};
    base::RelogioFalso relogio;
    Aplicacao app{shell,
                  execucao,
                  relogio,
                  so::arquivos_do_sistema(),
                  criar_contexto(),
                  integracoes::configuracao_compilada(),
                  {"quorvel"},
                  so::InicioComSessao("teste", "Teste", {})};
    // Names of the commands that got past the bridge's checks, in order. A name is recorded even
    // when registrado is false.
    std::vector<std::string> despachados;
    // Addresses handed to the system opener, exactly as the bridge passed them.
    std::vector<std::string> abertos;
    // Set to false, it makes the recorded dispatcher behave as if no command were known.
    bool registrado = true;
    std::shared_ptr<PonteWeb> ponte;

    // With despachante_real the despachar service is left as Servicos has it, so calls run the
    // program's own dispatcher and despachados stays empty.
    explicit PonteDeTeste(bool despachante_real = false) {
        PonteWeb::Servicos servicos;
        if (!despachante_real) {
            servicos.despachar = [this](Aplicacao&, Argumentos argumentos, Responder responder) {
                despachados.push_back(argumentos.comando());
                // Returning false means the command is unknown, and responder is left uncalled.
                // The bridge then has to write the answer itself.
                if (!registrado) return false;
                // Answers with the arguments' own refusal when they are unreadable.
                if (auto lidos = argumentos.ler(); !lidos) {
                    responder({false, lidos.erro()});
                    return true;
                }
                // The content is JSON text, hence the quotes inside the raw string. The bridge
                // puts it into the envelope as it is, giving {"ok":"feito"}.
                responder({true, R"("feito")"});
                return true;
            };
        }
        // Stands in for the system opener so that following a link in a test starts no other
        // program.
        servicos.abrir_no_sistema = [this](const std::string& endereco) -> Resultado<void> {
            abertos.push_back(endereco);
            return {};
        };
        ponte = std::make_shared<PonteWeb>(app, std::string(kPropria), std::move(servicos));
        for (auto rotulo : {kJanelaPrincipal, kJanelaSuporte}) {
            so::DefinicaoJanela definicao;
            definicao.rotulo = std::string(rotulo);
            // A fatal ASSERT cannot be used in a constructor, because it returns from the
            // function, so a failed window is reported with EXPECT.
            EXPECT_TRUE(shell.criar_janela(definicao, {}).ok());
        }
    }

    // The envelope the bridge answers to one message.
    std::string enviar(std::string_view rotulo, std::string_view origem, std::string corpo) {
        std::optional<std::string> resposta;
        int respostas = 0;
        // The callback captures locals by reference, so the answer has to arrive before receber
        // returns. A later one would find them gone, and the count below would already have
        // failed.
        ponte->receber(
            {std::string(rotulo), std::string(origem), std::move(corpo), [&](so::RespostaPagina r) {
                 // A refusal also arrives with ok set: it is told apart by "erro" in the envelope,
                 // not by this flag.
                 EXPECT_TRUE(r.ok);
                 resposta = r.conteudo;
                 ++respostas;
             }});
        EXPECT_EQ(respostas, 1) << "every message is answered exactly once";
        return resposta.value_or("");
    }

    // Sends a call from the bridge's own origin: chamar("main", "info_app") posts
    // {"comando":"info_app","args":{}}. Both texts are pasted in unescaped, so args must already
    // be valid JSON.
    std::string chamar(std::string_view rotulo, std::string_view comando,
                       std::string_view args = "{}") {
        return enviar(
            rotulo, kPropria,
            R"({"comando":")" + std::string(comando) + R"(","args":)" + std::string(args) + "}");
    }

    // The label must belong to a window the constructor created, since the result is dereferenced
    // unchecked.
    so::JanelaSemTela& janela(std::string_view rotulo) { return *shell.janela(rotulo); }
};

// The three usual outcomes: refused by the bridge's checks, answered by the recorded dispatcher
// (kFeito), and carried out by the bridge with nothing to return (kNulo).
const std::string kRecusada = envelope_erro(kTextoChamadaRecusada);
const std::string kFeito = R"({"ok":"feito"})";
const std::string kNulo = R"({"ok":null})";

// Reads the file without going through the bridge, to compare with what the bridge serves. A
// missing path fails the test and gives "" rather than dereferencing an empty optional.
std::string conteudo_de(std::string_view caminho) {
    auto arquivo = procurar_arquivo_da_interface(caminho);
    EXPECT_TRUE(arquivo.has_value()) << caminho;
    return arquivo ? conteudo_do_arquivo(*arquivo).valor() : "";
}

// Computed from the served body, so the policy is compared with the bytes a page would really run.
std::string hash_de_script(const std::string& conteudo) {
    auto digest = dominio::sha256(dominio::bytes_de(conteudo));
    unsigned char base64[64] = {};
    EVP_EncodeBlock(base64, digest.data(), static_cast<int>(digest.size()));
    return "'sha256-" + std::string(reinterpret_cast<char*>(base64)) + "'";
}

// The script's path is read from the table instead of being written here. An empty result means
// there is no script, and the caller must check for it.
std::string primeiro_script() {
    for (const auto& entrada : tabela_interface::entradas())
        if (entrada.caminho.ends_with(".js")) return std::string(entrada.caminho);
    return {};
}

TEST(PonteWeb, ServeOsArquivosDaPropriaOrigem) {
    PonteDeTeste t;
    // The policy expected on the page: the context's own with the script hashes added.
    const std::string politica = politica_da_pagina(t.app.contexto.politica_seguranca);
    const std::string script = primeiro_script();
    ASSERT_FALSE(script.empty());
    struct Caso {
        std::string endereco;
        std::string caminho;
        int status;
        std::string arquivo;  // the file answered; empty for none
        std::string tipo;
    };
    // The full address decides the origin and the path decides the file. Unknown paths on the own
    // origin get the page with 200. "app.outra" and "x@app" contain the right host name but are
    // other origins, so they get 404 even for a path that exists.
    const Caso casos[] = {
        {"quorvel://app/", "/", 200, "/index.html", "text/html; charset=utf-8"},
        {"quorvel://app/index.html?janela=suporte-faixa", "/index.html", 200, "/index.html",
         "text/html; charset=utf-8"},
        {"quorvel://app/clientes", "/clientes", 200, "/index.html", "text/html; charset=utf-8"},
        {"quorvel://app/assets/nao-existe.js", "/assets/nao-existe.js", 200, "/index.html",
         "text/html; charset=utf-8"},
        {"quorvel://app/icone.png", "/icone.png", 200, "/icone.png", "image/png"},
        {"quorvel://app" + script, script, 200, script, "text/javascript; charset=utf-8"},
        {"quorvel://outra/index.html", "/index.html", 404, "", "text/plain; charset=utf-8"},
        {"quorvel://app.outra/index.html", "/index.html", 404, "", "text/plain; charset=utf-8"},
        {"quorvel://x@app/index.html", "/index.html", 404, "", "text/plain; charset=utf-8"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.endereco);
        auto resposta = t.ponte->servir({"main", caso.endereco, caso.caminho});
        EXPECT_EQ(resposta.status, caso.status);
        EXPECT_EQ(resposta.tipo, caso.tipo);
        // A 404 carries no headers, and there is no file to compare its body with.
        if (caso.arquivo.empty()) {
            EXPECT_TRUE(resposta.cabecalhos.empty());
            continue;
        }
        EXPECT_EQ(resposta.corpo, conteudo_de(caso.arquivo));
        using Cabecalhos = std::vector<std::pair<std::string, std::string>>;
        // Only the page is served with a policy header; images and scripts have none.
        const Cabecalhos esperados = caso.arquivo == "/index.html"
                                         ? Cabecalhos{{"Content-Security-Policy", politica}}
                                         : Cabecalhos{};
        EXPECT_EQ(resposta.cabecalhos, esperados);
    }
}

TEST(PonteWeb, CadaArquivoServidoEOdaTabelaEAPoliticaTrazOsHashesDosScriptsServidos) {
    PonteDeTeste t;
    auto pagina = t.ponte->servir({"main", "quorvel://app/", "/"});
    ASSERT_EQ(pagina.cabecalhos.size(), 1u);
    const std::string& politica = pagina.cabecalhos[0].second;
    // Cuts out the one directive, from its name up to the semicolon. The space in "script-src "
    // keeps a longer name such as script-src-elem from matching.
    auto script_src = politica.substr(politica.find("script-src "));
    script_src = script_src.substr(0, script_src.find(';'));
    std::size_t scripts = 0;
    for (const auto& entrada : tabela_interface::entradas()) {
        SCOPED_TRACE(entrada.caminho);
        // Each entry is requested by its own path, so an answer that fell back to the page would
        // fail on type, size or body.
        auto resposta = t.ponte->servir(
            {"main", "quorvel://app" + std::string(entrada.caminho), std::string(entrada.caminho)});
        ASSERT_EQ(resposta.status, 200);
        EXPECT_EQ(resposta.tipo, entrada.tipo);
        EXPECT_EQ(resposta.corpo.size(), entrada.tamanho);
        EXPECT_EQ(resposta.corpo, conteudo_de(entrada.caminho));
        if (entrada.caminho.ends_with(".js")) {
            ++scripts;
            EXPECT_NE(script_src.find(hash_de_script(resposta.corpo)), std::string::npos)
                << script_src;
        }
    }
    // Without a script the loop would have checked no hash. The count that follows relies on each
    // source having two quotes and base64 having none: three scripts give ten quotes, so five
    // sources, which is 3 + 2.
    EXPECT_GT(scripts, 0u);
    // Nothing but the served scripts' hashes is added.
    EXPECT_EQ(std::count(script_src.begin(), script_src.end(), '\'') / 2,
              static_cast<std::ptrdiff_t>(scripts + 2))
        << script_src;  // 'self' 'wasm-unsafe-eval' and one hash per script
}

TEST(PonteWeb, ListaDePermissoesAntesDoDespachante) {
    struct Caso {
        std::string_view janela;
        std::string_view origem;
        std::string_view comando;
        // Together with permitido this gives three outcomes. Both true: the dispatcher answers.
        // Only permitido: the bridge does the operation itself. Neither: the call is refused and
        // the dispatcher never sees it.
        bool chega_ao_despachante;
        bool permitido;
    };
    // Permission depends on window, origin and exact command name together. The main window may
    // set its title but not start a drag, and the support strip the reverse. A foreign origin is
    // refused even for a command its window may use, and an unknown window gets nothing.
    const Caso casos[] = {
        {"main", kPropria, "info_app", true, true},
        {"main", kPropria, "clientes_listar", true, true},
        {"main", kPropria, "suporte_situacao", true, true},
        {"main", kPropria, "plugin:window|set_title", false, true},
        {"main", kPropria, "plugin:event|listen", false, true},
        {"main", kPropria, "comando_que_nao_existe", false, false},
        {"main", kPropria, "INFO_APP", false, false},
        {"main", kPropria, "plugin:window|start_dragging", false, false},
        {"main", kPropria, "plugin:window|close", false, false},
        {"main", kPropria, "plugin:window|set_size", false, false},
        {"main", kPropria, "plugin:path|resolve_directory", false, false},
        {"main", kPropria, "plugin:updater|check", false, false},
        {"main", "quorvel://outra", "info_app", false, false},
        {"main", "https://exemplo.com.br", "info_app", false, false},
        {"main", "http://127.0.0.1:5173", "info_app", false, false},
        {"main", "", "info_app", false, false},
        {"main", "https://exemplo.com.br", "plugin:event|listen", false, false},
        {"suporte-faixa", kPropria, "suporte_situacao", true, true},
        {"suporte-faixa", kPropria, "suporte_encerrar", true, true},
        {"suporte-faixa", kPropria, "suporte_retirar_controle", true, true},
        {"suporte-faixa", kPropria, "plugin:window|start_dragging", false, true},
        {"suporte-faixa", kPropria, "plugin:event|emit", false, true},
        {"suporte-faixa", kPropria, "clientes_listar", false, false},
        {"suporte-faixa", kPropria, "gestao_entrar", false, false},
        {"suporte-faixa", kPropria, "suporte_aceitar", false, false},
        {"suporte-faixa", kPropria, "plugin:window|set_title", false, false},
        {"suporte-faixa", "quorvel://outra", "suporte_situacao", false, false},
        {"outra-janela", kPropria, "info_app", false, false},
        {"", kPropria, "info_app", false, false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(std::string(caso.janela) + " " + std::string(caso.origem) + " " +
                     std::string(caso.comando));
        // A new fixture for each case, so despachados counts this call alone.
        PonteDeTeste t;
        // Operations the bridge runs itself need their own arguments. With "{}" an allowed
        // set_title or listen would answer an error instead of null and look like a failed
        // permission.
        auto args = caso.comando.starts_with("plugin:event")
                        ? R"({"evento":"suporte-mudou"})"
                        : (caso.comando == "plugin:window|set_title" ? R"({"titulo":"X"})" : "{}");
        auto resposta =
            t.enviar(caso.janela, caso.origem,
                     R"({"comando":")" + std::string(caso.comando) + R"(","args":)" + args + "}");
        EXPECT_EQ(t.despachados.size(), caso.chega_ao_despachante ? 1u : 0u);
        if (!caso.permitido)
            EXPECT_EQ(resposta, kRecusada);
        else
            EXPECT_EQ(resposta, caso.chega_ao_despachante ? kFeito : kNulo);
    }
}

// Covers an empty body, JSON that is not an object, a missing or non-text command, cut-off text
// and a repeated "comando". A repeated key leaves no single command to check against the
// permissions, so the whole message is refused.
TEST(PonteWeb, MensagemIlegivelNaoChegaAoDespachante) {
    PonteDeTeste t;
    for (const char* corpo : {"", "null", "[]", "\"info_app\"", R"({"args":{}})",
                              R"({"comando":1})", R"({"comando":null})", "{\"comando\":",
                              R"({"comando":"info_app","comando":"clientes_listar"})"}) {
        SCOPED_TRACE(corpo);
        EXPECT_EQ(t.enviar("main", kPropria, corpo), envelope_erro(kTextoChamadaIlegivel));
    }
    EXPECT_TRUE(t.despachados.empty());
}

TEST(PonteWeb, ArgumentosSaoDoComando) {
    PonteDeTeste t;
    // Absent or null arguments are an empty object.
    EXPECT_EQ(t.enviar("main", kPropria, R"({"comando":"info_app"})"), kFeito);
    EXPECT_EQ(t.enviar("main", kPropria, R"({"comando":"info_app","args":null})"), kFeito);
    // Arguments the strict reader refuses reach the command, which refuses them by its rules.
    auto resposta =
        t.enviar("main", kPropria, R"({"comando":"gestao_entrar","args":{"login":1,"login":2}})");
    // The repeated "login" sits inside args, so the message itself is readable and the command is
    // dispatched. The refusal comes from argumentos.ler() and names the command.
    EXPECT_NE(resposta.find(R"({"erro":")"), std::string::npos) << resposta;
    EXPECT_NE(resposta.find("gestao_entrar"), std::string::npos) << resposta;
    // The third name proves that the bad arguments got past the bridge.
    EXPECT_EQ(t.despachados, (std::vector<std::string>{"info_app", "info_app", "gestao_entrar"}));
}

TEST(PonteWeb, ComandoQueODespachanteNaoConheceTemSeuTexto) {
    PonteDeTeste t;
    // The dispatcher now returns false without answering, so the single answer enviar expects must
    // come from the bridge.
    t.registrado = false;
    EXPECT_EQ(t.chamar("main", "info_app"), envelope_erro(texto_comando_inexistente("info_app")));
}

TEST(PonteWeb, RespostaDoDespachanteDeVerdadeNoEnvelope) {
    PonteDeTeste t(true);
    // Before the set-up registered the state.
    EXPECT_EQ(t.chamar("main", "info_app"), envelope_erro(kTextoEstadoIndisponivel));
    // Registered between two equal calls on the same bridge: the first is refused for lack of
    // state and the second must find it, so the state has to be looked up on each call.
    t.app.registrar_estado(std::make_shared<Estado>(t.relogio));
    // The command's JSON goes under "ok" as an object, not as a quoted string.
    EXPECT_EQ(t.chamar("main", "info_app"), R"({"ok":{"versao":"1.0.0","demonstracao":false}})");
    // A refusal sentence with quotes and accents stays whole inside the envelope.
    EXPECT_EQ(envelope_erro(R"(O comando "x" não existe.)"),
              R"({"erro":"O comando \"x\" não existe."})");
}

TEST(PonteWeb, OperacoesDaJanela) {
    PonteDeTeste t;
    EXPECT_EQ(
        t.chamar("main", "plugin:window|set_title", R"({"titulo":"Contábil Silva — Quorvel"})"),
        kNulo);
    EXPECT_EQ(t.janela("main").titulo(), "Contábil Silva — Quorvel");
    // The title a window gets when its definition sets only the label. It must stay as it was,
    // since a call changes only the window that sent it.
    EXPECT_EQ(t.janela("suporte-faixa").titulo(), "Quorvel");

    // Without "titulo" the operation answers an error and leaves the earlier title in place.
    auto sem_titulo = t.chamar("main", "plugin:window|set_title", "{}");
    EXPECT_NE(sem_titulo.find(R"({"erro":")"), std::string::npos) << sem_titulo;
    EXPECT_EQ(t.janela("main").titulo(), "Contábil Silva — Quorvel");

    // The drag is counted on the calling window and not on the other; neither operation goes
    // through the dispatcher.
    EXPECT_EQ(t.chamar("suporte-faixa", "plugin:window|start_dragging"), kNulo);
    EXPECT_EQ(t.janela("suporte-faixa").arrastes(), 1);
    EXPECT_EQ(t.janela("main").arrastes(), 0);
    EXPECT_TRUE(t.despachados.empty());
}

TEST(PonteWeb, EventosSoParaAsJanelasQueOuvem) {
    PonteDeTeste t;
    // The script the bridge runs in a listening window. The && makes it do nothing in a page that
    // has not defined the function yet, and an event without payload passes null.
    const std::string mudou =
        R"(window.__quorvel_evento && window.__quorvel_evento("suporte-mudou",null))";
    // Nobody listens yet, so no script may run; the event is not kept for later listeners either,
    // as the exact list after the next emit shows.
    t.ponte->emitir("suporte-mudou");
    EXPECT_TRUE(t.janela("main").scripts().empty());

    EXPECT_EQ(t.chamar("main", "plugin:event|listen", R"({"evento":"suporte-mudou"})"), kNulo);
    // Listening twice counts once: the next emit gives a single script, and further down one
    // unlisten is enough to stop them.
    EXPECT_EQ(t.chamar("main", "plugin:event|listen", R"({"evento":"suporte-mudou"})"), kNulo);
    EXPECT_TRUE(t.ponte->ouvindo("main", "suporte-mudou"));
    EXPECT_FALSE(t.ponte->ouvindo("suporte-faixa", "suporte-mudou"));
    t.ponte->emitir("suporte-mudou");
    EXPECT_EQ(t.janela("main").scripts(), std::vector<std::string>{mudou});
    EXPECT_TRUE(t.janela("suporte-faixa").scripts().empty());

    // From a page, with a payload, to every listener; emit_to only to the window named.
    EXPECT_EQ(t.chamar("suporte-faixa", "plugin:event|listen", R"({"evento":"suporte-mudou"})"),
              kNulo);
    // The sender listens too, so it gets its own event back along with the main window.
    EXPECT_EQ(t.chamar("suporte-faixa", "plugin:event|emit",
                       R"({"evento":"suporte-mudou","carga":{"fase":"ativo"}})"),
              kNulo);
    const std::string com_carga =
        R"(window.__quorvel_evento && window.__quorvel_evento("suporte-mudou",{"fase":"ativo"}))";
    EXPECT_EQ(t.janela("main").scripts().back(), com_carga);
    EXPECT_EQ(t.janela("suporte-faixa").scripts(), std::vector<std::string>{com_carga});
    EXPECT_EQ(t.chamar("main", "plugin:event|emit_to",
                       R"({"janela":"suporte-faixa","evento":"suporte-mudou"})"),
              kNulo);
    // The main window still has two scripts, the plain event and the one with payload, because
    // emit_to named only the other window.
    EXPECT_EQ(t.janela("main").scripts().size(), 2u);
    EXPECT_EQ(t.janela("suporte-faixa").scripts().back(), mudou);

    // After unlisten, nothing more.
    EXPECT_EQ(t.chamar("main", "plugin:event|unlisten", R"({"evento":"suporte-mudou"})"), kNulo);
    t.ponte->emitir("suporte-mudou");
    // Main stays at two after unlistening. The strip had the payload event and the emit_to one,
    // and this last emit makes three.
    EXPECT_EQ(t.janela("main").scripts().size(), 2u);
    EXPECT_EQ(t.janela("suporte-faixa").scripts().size(), 3u);

    // An event name is text of the page: it reaches the script only as a JSON string.
    EXPECT_EQ(t.chamar("main", "plugin:event|listen", R"({"evento":"a\");fim(\""})"), kNulo);
    // The same name as in the listen call, once its JSON escapes are read. Pasted raw, its quote
    // would close the string and fim would run as code; escaped, it stays one argument.
    t.ponte->emitir(R"(a");fim(")");
    EXPECT_EQ(t.janela("main").scripts().back(),
              R"(window.__quorvel_evento && window.__quorvel_evento("a\");fim(\"",null))");

    // An event operation without a name answers an error instead of registering an empty one.
    auto sem_nome = t.chamar("main", "plugin:event|listen", "{}");
    EXPECT_NE(sem_nome.find(R"({"erro":")"), std::string::npos);
    EXPECT_TRUE(t.despachados.empty());
}

TEST(PonteWeb, NavegacaoSoNaPropriaOrigemELinksVaoParaOSistema) {
    struct Caso {
        std::string endereco;
        bool nova_janela;
        // What navegar returns: whether the window itself may load the address. It is independent
        // of abre_no_sistema, and a refused address may have both false.
        bool fica;
        bool abre_no_sistema;
        std::string como = {};  // what the opener gets, when not the address itself
    };
    // The own origin loads only in the same window. WhatsApp hosts and e-mail links go to the
    // system, whether clicked or opened as a new window, and other addresses go nowhere. The host
    // is compared whole, so wa.me.exemplo.com is refused, as are an e-mail link with no recipient
    // and one with unescaped characters.
    const Caso casos[] = {
        {"quorvel://app/index.html?tela=clientes", false, true, false},
        {"quorvel://app/", false, true, false},
        {"quorvel://app/index.html", true, false, false},
        {"quorvel://outra/index.html", false, false, false},
        {"https://exemplo.com.br/", false, false, false},
        {"https://exemplo.com.br/", true, false, false},
        {"javascript:alert(1)", false, false, false},
        {"file:///etc/passwd", false, false, false},
        {"about:blank", true, false, false},
        {"https://wa.me/5511999999999?text=Ol%C3%A1", true, false, true},
        {"https://wa.me/5511999999999", false, false, true},
        {"https://api.whatsapp.com/send?phone=5511999999999", true, false, true},
        {"mailto:cliente@exemplo.com.br?subject=Documentos&body=Ol%C3%A1", true, false, true},
        {"mailto:contato@telmaris.com.br", false, false, true},
        {"mailto:a@b.com?subject=dois espaços", true, false, false},
        {"mailto:", true, false, false},
        {"https://wa.me.exemplo.com/", true, false, false},
        // A clicked e-mail link opens the message with its subject, body and copies only.
        {"mailto:cliente@exemplo.com.br?subject=Oi&attach=/etc/passwd&Attachment=/etc/shadow",
         false, false, true, "mailto:cliente@exemplo.com.br?subject=Oi"},
        {"mailto:a@b.com?%61ttach=/etc/passwd&cc=c@d.com#x", true, false, true,
         "mailto:a@b.com?cc=c@d.com"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.endereco);
        // A new fixture for each address, so abertos holds only what this one opened.
        PonteDeTeste t;
        EXPECT_EQ(t.ponte->navegar(caso.endereco, caso.nova_janela), caso.fica);
        const std::string aberto = caso.como.empty() ? caso.endereco : caso.como;
        EXPECT_EQ(t.abertos, caso.abre_no_sistema ? std::vector<std::string>{aberto}
                                                  : std::vector<std::string>{});
    }
}

TEST(PonteWeb, ConteudoDeCadaJanela) {
    PonteDeTeste t;
    auto principal = t.ponte->conteudo(kJanelaPrincipal);
    EXPECT_EQ(principal.endereco_inicial, "quorvel://app/index.html");
    // Both windows load the same page, which learns which one it is in from this variable. The
    // strip also carries its label in the query.
    EXPECT_EQ(principal.script_inicial, R"(window.__quorvel_janela = "main";)");
    auto faixa = t.ponte->conteudo(kJanelaSuporte);
    EXPECT_EQ(faixa.endereco_inicial, "quorvel://app/index.html?janela=suporte-faixa");
    EXPECT_EQ(faixa.script_inicial, R"(window.__quorvel_janela = "suporte-faixa";)");

    // The handlers are the bridge's.
    ASSERT_TRUE(principal.servir && principal.receber && principal.navegar);
    EXPECT_EQ(principal.servir({"main", "quorvel://app/", "/"}).corpo, conteudo_de("/index.html"));
    EXPECT_FALSE(principal.navegar("https://exemplo.com.br/", false));
    std::string resposta;
    principal.receber({"main", std::string(kPropria), R"({"comando":"info_app"})",
                       [&](so::RespostaPagina r) { resposta = r.conteudo; }});
    // The recorded dispatcher's answer proves that the handler leads to this same bridge. It is
    // read straight after the call, so the answer must come before receber returns.
    EXPECT_EQ(resposta, kFeito);
}

TEST(PonteWeb, OrigemDoEndereco) {
    const std::pair<const char*, const char*> casos[] = {
        {"quorvel://app/index.html", "quorvel://app"},
        {"quorvel://app", "quorvel://app"},
        {"quorvel://app?x=1", "quorvel://app"},
        {"http://127.0.0.1:8080/comando", "http://127.0.0.1:8080"},
        {"quorvel:///index.html", ""},
        {"about:blank", ""},
        {"", ""},
        {"://app/", ""},
    };
    for (auto [endereco, origem] : casos)
        EXPECT_EQ(origem_do_endereco(endereco), origem) << endereco;
}

}  // namespace
}  // namespace quorvel::app
