/*
 * Builds the start-up context from the version constant and the service settings. The platform
 * address is reduced to a WebSocket origin, that origin goes into the connect-src directive, and
 * the finished policy is stored in the context with the update key.
 */
#include "app/estado/contexto.hpp"

#include <stdexcept>

namespace quorvel::app {
namespace {

// Leaves out slashes, spaces and semicolons, so an accepted host can neither carry a path nor add
// text to the policy.
bool caractere_de_host(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':';
}

}  // namespace

std::string origem_tempo_real(std::string_view url) {
    while (!url.empty() && url.back() == '/')
        url.remove_suffix(1);
    std::string_view esquema;
    if (url.starts_with("https://")) {
        esquema = "wss://";
        url.remove_prefix(8);
    } else if (url.starts_with("http://")) {
        esquema = "ws://";
        url.remove_prefix(7);
    } else {
        return {};
    }
    if (url.empty()) return {};
    for (char c : url) {
        if (!caractere_de_host(c)) return {};
    }
    return std::string(esquema) + std::string(url);
}

std::string politica_seguranca(std::string_view url_plataforma) {
    std::string conexoes = "connect-src 'self'";
    // An empty origin leaves connections to the page's own origin.
    if (auto origem = origem_tempo_real(url_plataforma); !origem.empty()) {
        conexoes += ' ';
        conexoes += origem;
    }
    std::string politica;
    for (std::string_view diretiva : {
             std::string_view("default-src 'self'"),
             std::string_view("script-src 'self' 'wasm-unsafe-eval'"),
             std::string_view("worker-src 'self'"),
             std::string_view("style-src 'self' 'unsafe-inline'"),
             std::string_view("img-src 'self' data: blob:"),
             std::string_view("font-src 'self' data:"),
             std::string_view(conexoes),
             std::string_view("object-src 'none'"),
             // The interface shows no frames: none may load inside it (a frame of the
             // interface's own pages would hold the command bridge).
             std::string_view("frame-src 'none'"),
             std::string_view("base-uri 'self'"),
             std::string_view("frame-ancestors 'none'"),
             std::string_view("form-action 'none'"),
         }) {
        // Goes between directives, so the policy has no trailing separator.
        if (!politica.empty()) politica += "; ";
        politica += diretiva;
    }
    return politica;
}

ContextoAplicacao criar_contexto(const integracoes::ConfiguracaoServicos& servicos) {
    ContextoAplicacao contexto;
    auto versao = ler_versao(kVersaoAplicacao);
    // Depends on the built-in constant alone, so it signals a programming error and not bad
    // settings.
    if (!versao) throw std::logic_error("versão do programa ilegível");
    contexto.identidade.versao = kVersaoAplicacao;
    contexto.identidade.versao_lida = *versao;
    contexto.pacote.versao = kVersaoAplicacao;
    contexto.politica_seguranca = politica_seguranca(servicos.url_plataforma);
    contexto.atualizacao.chave_publica = servicos.chave_atualizacao;
    return contexto;
}

ContextoAplicacao criar_contexto() {
    return criar_contexto(integracoes::configuracao_compilada());
}

}  // namespace quorvel::app
