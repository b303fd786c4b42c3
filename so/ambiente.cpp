#include "so/ambiente.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace quorvel::so {

namespace {

std::vector<std::string>& definidas() {
    static std::vector<std::string> nomes;
    return nomes;
}

std::string_view nome_da_entrada(const char* entrada) {
    std::string_view e(entrada);
    return e.substr(0, e.find('='));
}

}  // namespace

const char* valor_do_ambiente(const char* nome) {
    return std::getenv(nome);
}

std::vector<std::string> nomes_do_ambiente() {
    std::vector<std::string> nomes;
    for (char** e = environ; e && *e; ++e)
        nomes.emplace_back(nome_da_entrada(*e));
    return nomes;
}

Resultado<void> remover_variavel(const std::string& nome) {
    if (unsetenv(nome.c_str()) != 0)
        return falha("Não foi possível remover a variável de ambiente " + nome + ": " +
                     std::strerror(errno));
    return {};
}

void preparar_ambiente_webkit() {
    if (geteuid() != 0) return;
    const std::string nome = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
    if (setenv(nome.c_str(), "1", 1) == 0) definidas().push_back(nome);
}

const std::vector<std::string>& variaveis_do_programa() {
    return definidas();
}

std::vector<std::string> ambiente_para_filhos() {
    std::vector<std::string> ambiente;
    const auto& excluir = definidas();
    for (char** e = environ; e && *e; ++e) {
        auto nome = nome_da_entrada(*e);
        if (std::find(excluir.begin(), excluir.end(), nome) != excluir.end()) continue;
        ambiente.emplace_back(*e);
    }
    return ambiente;
}

}  // namespace quorvel::so
