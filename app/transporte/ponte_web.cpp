/*
 * Joins a window's page to the program: it serves the page's files, decides where the page may
 * navigate, and runs the calls the page sends. conteudo hands the window three callbacks, to
 * servir, navegar and receber. receber checks a message, then treats it as a window operation, an
 * event operation or a command for the dispatcher. Event operations keep ouvintes_, the event
 * names each window label listens to, and emitting reads it to choose which windows run a script.
 * ouvintes_ is used without a lock, so these calls must come on one thread.
 */
#include "app/transporte/ponte_web.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/comandos/aplicativo.hpp"
#include "app/estado/aplicacao.hpp"
#include "app/transporte/comandos_permitidos.hpp"
#include "app/transporte/interface_embutida.hpp"
#include "app/transporte/mensagem_comando.hpp"
#include "dominio/json.hpp"
#include "so/abridor.hpp"

namespace quorvel::app {
namespace {

constexpr std::string_view kPrefixoEmail = "mailto:";
// Counts the whole address, prefix included: 8192 bytes pass, 8193 do not.
constexpr std::size_t kMaximoLinkEmail = 8192;

// The reply's first member is true for an error as well; what tells the page of the failure is the
// envelope's "erro" key.
void responder_erro(const so::MensagemPagina& mensagem, std::string_view frase) {
    mensagem.responder({true, envelope_erro(frase)});
}

void responder_nulo(const so::MensagemPagina& mensagem) {
    mensagem.responder({true, envelope_ok("null")});
}

// Any JSON value, as its compact text.
Leitor<std::string> ler_valor_json() {
    return Leitor<std::string>([](const nlohmann::json& valor) -> Lido<std::string> {
        return dominio::json_compacto(valor);
    });
}

// carga is pasted in as it is, so it must already be JSON text: event "x" with {"a":1} ends in
// __quorvel_evento("x",{"a":1}). The && makes the script do nothing in a page that has not defined
// the function.
std::string script_de_evento(std::string_view evento, std::string_view carga) {
    return "window.__quorvel_evento && window.__quorvel_evento(" +
           dominio::json_compacto(nlohmann::json(std::string(evento))) + "," + std::string(carga) +
           ")";
}

bool sem_controle_nem_espaco(std::string_view texto) {
    // unsigned char matters: where char is signed, the bytes of non-ASCII UTF-8 text would be
    // negative and fail the <= 0x20 test.
    for (unsigned char c : texto)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

// valor_json is not checked or escaped, so the caller must pass complete JSON text; envelope_erro,
// in contrast, takes a plain sentence and quotes it.
std::string envelope_ok(std::string_view valor_json) {
    return "{\"ok\":" + std::string(valor_json) + "}";
}

std::string envelope_erro(std::string_view frase) {
    return "{\"erro\":" + dominio::json_compacto(nlohmann::json(std::string(frase))) + "}";
}

std::string origem_do_endereco(std::string_view endereco) {
    auto separador = endereco.find("://");
    if (separador == std::string_view::npos || separador == 0) return {};
    auto fim = endereco.find_first_of("/?#", separador + 3);
    if (fim == std::string_view::npos) fim = endereco.size();
    if (fim == separador + 3) return {};
    return std::string(endereco.substr(0, fim));
}

// An address with either kPrefixoWhatsapp prefix is settled by endereco_externo_permitido alone.
// Anything else must be a mailto link with something after the prefix, within the size cap and
// free of blanks and control bytes.
std::optional<std::string> link_para_o_sistema(std::string_view endereco) {
    if (endereco.starts_with(kPrefixoWhatsappCurto) || endereco.starts_with(kPrefixoWhatsappApi)) {
        if (!endereco_externo_permitido(endereco)) return std::nullopt;
        return std::string(endereco);
    }
    if (!endereco.starts_with(kPrefixoEmail) || endereco.size() <= kPrefixoEmail.size() ||
        endereco.size() > kMaximoLinkEmail || !sem_controle_nem_espaco(endereco))
        return std::nullopt;
    return link_email_para_o_sistema(endereco);
}

PonteWeb::PonteWeb(Aplicacao& app, std::string origem)
    : PonteWeb(app, std::move(origem), Servicos{}) {}

PonteWeb::PonteWeb(Aplicacao& app, std::string origem, Servicos servicos)
    : app_(app), origem_(std::move(origem)), servicos_(std::move(servicos)) {
    // Filled in when the caller gave none, so that navegar can call it without a test.
    if (!servicos_.abrir_no_sistema) servicos_.abrir_no_sistema = so::abrir_no_sistema;
}

so::ConteudoWeb PonteWeb::conteudo(std::string_view rotulo) {
    so::ConteudoWeb conteudo;
    conteudo.endereco_inicial = origem_ + "/" + std::string(app_.contexto.janela.pagina);
    if (rotulo == kJanelaSuporte) conteudo.endereco_inicial += "?janela=suporte-faixa";
    // The label is written as a JSON string, so quotes in it cannot end the literal early.
    conteudo.script_inicial =
        "window.__quorvel_janela = " + dominio::json_compacto(nlohmann::json(std::string(rotulo))) +
        ";";
    // The callbacks share ownership, so the bridge lives as long as the window content holds them.
    // The object must already be owned by a shared_ptr, or shared_from_this throws.
    auto eu = shared_from_this();
    conteudo.servir = [eu](const so::PedidoEsquema& pedido) { return eu->servir(pedido); };
    conteudo.receber = [eu](so::MensagemPagina mensagem) { eu->receber(std::move(mensagem)); };
    conteudo.navegar = [eu](const std::string& endereco, bool nova_janela) {
        return eu->navegar(endereco, nova_janela);
    };
    return conteudo;
}

// Only an address of another origin gets 404. An unknown path of the own origin falls back to the
// page with 200, and 500 means a file could not be produced.
so::RespostaEsquema PonteWeb::servir(const so::PedidoEsquema& pedido) const {
    if (origem_do_endereco(pedido.endereco) != origem_)
        return {404, "text/plain; charset=utf-8", {}, "Não encontrado."};
    auto resposta = responder_da_interface(pedido.caminho, app_.contexto.politica_seguranca);
    if (!resposta) return {500, "text/plain; charset=utf-8", {}, resposta.erro()};
    so::RespostaEsquema r{200, std::string(resposta->tipo), {}, std::move(resposta->corpo)};
    if (!resposta->politica.empty())
        r.cabecalhos.emplace_back("Content-Security-Policy", std::move(resposta->politica));
    return r;
}

// True is returned only for the own origin in the same window. Any other address gives false,
// whether or not it was passed to the system, and a failure to open it is only printed.
bool PonteWeb::navegar(const std::string& endereco, bool nova_janela) {
    if (!nova_janela && origem_do_endereco(endereco) == origem_) return true;
    if (auto link = link_para_o_sistema(endereco)) {
        if (auto aberto = servicos_.abrir_no_sistema(*link); !aberto)
            std::fprintf(stderr, "quorvel: o link não pôde ser aberto: %s\n",
                         aberto.erro().c_str());
    }
    return false;
}

void PonteWeb::receber(so::MensagemPagina mensagem) {
    // The origin is tested before the body is read, so a foreign page's text is never parsed.
    if (mensagem.origem != origem_) {
        responder_erro(mensagem, kTextoChamadaRecusada);
        return;
    }
    MensagemComando lida = ler_mensagem_comando(mensagem.corpo, kTextoChamadaIlegivel);
    if (!lida.argumentos) {
        responder_erro(mensagem, lida.recusa);
        return;
    }
    auto& argumentos = lida.argumentos;
    const std::string& chave = argumentos->comando();
    // The permission depends on the window's label as well as the command, and is checked before
    // the prefixes so that window and event operations pass through it too.
    if (!comando_permitido(mensagem.rotulo, chave)) {
        responder_erro(mensagem, kTextoChamadaRecusada);
        return;
    }
    if (chave.starts_with("plugin:window|")) {
        operacao_da_janela(mensagem, *argumentos);
        return;
    }
    if (chave.starts_with("plugin:event|")) {
        operacao_de_evento(mensagem, *argumentos);
        return;
    }
    // chave refers into argumentos, which is moved away below, so the name is copied for the error
    // text. responder is copied too, because the answer may come after mensagem is gone.
    std::string nome = chave;
    auto responder = mensagem.responder;
    bool registrado = servicos_.despachar(app_, std::move(*argumentos), [responder](Resposta r) {
        responder({true, r.ok ? envelope_ok(r.conteudo) : envelope_erro(r.conteudo)});
    });
    if (!registrado) responder_erro(mensagem, texto_comando_inexistente(nome));
}

void PonteWeb::operacao_da_janela(const so::MensagemPagina& mensagem,
                                  const Argumentos& argumentos) {
    // May be null when the window no longer exists; the operation is then skipped and the page is
    // still answered with null.
    so::JanelaApp* janela = app_.shell.janela(mensagem.rotulo);
    if (argumentos.comando() == "plugin:window|set_title") {
        auto lidos = argumentos.ler(obrigatorio("titulo", ler_texto()));
        if (!lidos) return responder_erro(mensagem, lidos.erro());
        if (janela) janela->definir_titulo(std::get<0>(*lidos));
    } else if (janela) {  // start_dragging, the only other window operation granted
        janela->comecar_arraste();
    }
    responder_nulo(mensagem);
}

void PonteWeb::operacao_de_evento(const so::MensagemPagina& mensagem,
                                  const Argumentos& argumentos) {
    const std::string& operacao = argumentos.comando();
    if (operacao == "plugin:event|listen" || operacao == "plugin:event|unlisten") {
        auto lidos = argumentos.ler(obrigatorio("evento", ler_texto()));
        if (!lidos) return responder_erro(mensagem, lidos.erro());
        auto& [evento] = *lidos;
        if (operacao == "plugin:event|listen") {
            ouvintes_[mensagem.rotulo].insert(std::move(evento));
        } else if (auto i = ouvintes_.find(mensagem.rotulo); i != ouvintes_.end()) {
            i->second.erase(evento);
            // A label is dropped with its last event, so ouvintes_ keeps no empty entries after an
            // unlisten.
            if (i->second.empty()) ouvintes_.erase(i);
        }
    } else if (operacao == "plugin:event|emit") {
        auto lidos =
            argumentos.ler(obrigatorio("evento", ler_texto()), opcional("carga", ler_valor_json()));
        if (!lidos) return responder_erro(mensagem, lidos.erro());
        auto& [evento, carga] = *lidos;
        emitir(evento, carga.value_or("null"));
    } else {  // emit_to
        auto lidos =
            argumentos.ler(obrigatorio("janela", ler_texto()), obrigatorio("evento", ler_texto()),
                           opcional("carga", ler_valor_json()));
        if (!lidos) return responder_erro(mensagem, lidos.erro());
        auto& [janela, evento, carga] = *lidos;
        emitir_para(janela, evento, carga.value_or("null"));
    }
    responder_nulo(mensagem);
}

void PonteWeb::emitir(std::string_view evento, std::string_view carga) {
    // The labels are collected first because emitir_para may erase from ouvintes_, which would
    // break a loop still running over it.
    std::vector<std::string> rotulos;
    for (const auto& [rotulo, eventos] : ouvintes_)
        if (eventos.contains(evento)) rotulos.push_back(rotulo);
    for (const auto& rotulo : rotulos)
        emitir_para(rotulo, evento, carga);
}

void PonteWeb::emitir_para(std::string_view rotulo, std::string_view evento,
                           std::string_view carga) {
    // Applies to emit_to as well: a window that does not listen gets no script, and the sender
    // still gets null.
    if (!ouvindo(rotulo, evento)) return;
    so::JanelaApp* janela = app_.shell.janela(rotulo);
    if (!janela) {
        // The window is gone: its page listens to nothing any more.
        if (auto i = ouvintes_.find(rotulo); i != ouvintes_.end()) ouvintes_.erase(i);
        return;
    }
    janela->executar_script(script_de_evento(evento, carga));
}

bool PonteWeb::ouvindo(std::string_view rotulo, std::string_view evento) const {
    // Uses find and not [], so that asking about an unknown label adds no entry.
    auto i = ouvintes_.find(rotulo);
    return i != ouvintes_.end() && i->second.contains(evento);
}

}  // namespace quorvel::app
