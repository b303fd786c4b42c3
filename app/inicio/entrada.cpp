/*
 * Decides start settings from raw command-line and environment values by plain byte comparisons;
 * the functions share no state and none calls another, so they can run in any order.
 */
#include "app/inicio/entrada.hpp"

#include <algorithm>

#include "dominio/texto.hpp"
#include "so/pastas_usuario.hpp"

namespace quorvel::app {

bool modo_demonstracao(const std::vector<std::string>& argumentos, const char* kx_qv_demo) {
    if (std::find(argumentos.begin(), argumentos.end(), "--demo") != argumentos.end()) return true;
    // The argument was checked first, so a KX_QV_DEMO of "0" can't undo `--demo`.
    if (!kx_qv_demo) return false;
    std::string_view valor(kx_qv_demo);
    return dominio::utf8_valido(valor) && valor == "1";
}

std::string nome_estacao(const char* computername) {
    const std::string padrao = "ESTACAO";
    if (!computername || !dominio::utf8_valido(computername)) return padrao;
    std::string nome;
    for (char c : std::string_view(computername)) {
        // Counts kept characters, not those read, so dropped ones don't use up the 40.
        if (nome.size() == 40) break;
        bool letra = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        bool digito = c >= '0' && c <= '9';
        // Bytes of multi-byte characters fail every test and vanish: "Recepção-01" gives
        // "Recepo-01".
        if (letra || digito || c == '-') nome += c;
    }
    return nome.empty() ? padrao : nome;
}

bool e_variavel_webview2(std::string_view nome) {
    constexpr std::string_view prefixo = "WEBVIEW2_";
    if (nome.size() < prefixo.size()) return false;
    for (std::size_t i = 0; i < prefixo.size(); ++i) {
        char c = nome[i];
        // Only the name is folded, so `prefixo` must stay in upper case.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefixo[i]) return false;
    }
    return dominio::utf8_valido(nome);
}

Resultado<std::filesystem::path> escolher_pasta_dados(const char* kx_qv_pasta_dados,
                                                      std::string_view identificador) {
    // `identificador` is not appended to this path.
    if (kx_qv_pasta_dados && *kx_qv_pasta_dados) return std::filesystem::path(kx_qv_pasta_dados);
    auto base = so::pasta_base_xdg("XDG_DATA_HOME", ".local/share");
    if (!base) return falha("Não foi possível encontrar a pasta de dados do usuário.");
    return *base / identificador;
}

}  // namespace quorvel::app
