#include "app/estado/contexto.hpp"

#include <charconv>
#include <stdexcept>

namespace quorvel::app {
namespace {

bool caractere_de_host(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == ':';
}

std::optional<int> ler_numero(std::string_view texto) {
    if (texto.empty() || (texto.size() > 1 && texto.front() == '0')) return std::nullopt;
    for (char c : texto) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    int valor = 0;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    if (erro != std::errc{} || fim != texto.data() + texto.size()) return std::nullopt;
    return valor;
}

}  // namespace

std::optional<VersaoSemantica> ler_versao(std::string_view texto) {
    auto ponto1 = texto.find('.');
    if (ponto1 == std::string_view::npos) return std::nullopt;
    auto ponto2 = texto.find('.', ponto1 + 1);
    if (ponto2 == std::string_view::npos) return std::nullopt;
    auto maior = ler_numero(texto.substr(0, ponto1));
    auto menor = ler_numero(texto.substr(ponto1 + 1, ponto2 - ponto1 - 1));
    auto correcao = ler_numero(texto.substr(ponto2 + 1));
    if (!maior || !menor || !correcao) return std::nullopt;
    return VersaoSemantica{*maior, *menor, *correcao};
}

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
             std::string_view("base-uri 'self'"),
             std::string_view("frame-ancestors 'none'"),
             std::string_view("form-action 'none'"),
         }) {
        if (!politica.empty()) politica += "; ";
        politica += diretiva;
    }
    return politica;
}

ContextoAplicacao criar_contexto(const integracoes::ConfiguracaoServicos& servicos) {
    ContextoAplicacao contexto;
    auto versao = ler_versao(kVersaoAplicacao);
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
