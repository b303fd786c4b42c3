#include "so/ambiente.hpp"

#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

extern char** environ;

namespace quorvel::so {

namespace {

constexpr const char* kLocalidadePortugues = "pt_BR.UTF-8";
constexpr const char* kIdiomasPortugues = "pt_BR:pt";

// A variable the program changed for itself, with the value it had before (none: it was unset).
struct Original {
    std::string nome;
    std::optional<std::string> valor;
};

std::vector<Original>& originais() {
    static std::vector<Original> lista;
    return lista;
}

std::vector<std::string>& definidas() {
    static std::vector<std::string> nomes;
    return nomes;
}

std::string_view nome_da_entrada(const char* entrada) {
    std::string_view e(entrada);
    return e.substr(0, e.find('='));
}

// Sets (or, with null, removes) a variable for the program itself. The first change of each
// name keeps the value the children get: the one it had, or none when `restaurar` is false.
void mudar_para_o_programa(const std::string& nome, const char* valor, bool restaurar = true) {
    auto& lista = originais();
    if (std::none_of(lista.begin(), lista.end(),
                     [&](const Original& o) { return o.nome == nome; })) {
        const char* antes = restaurar ? std::getenv(nome.c_str()) : nullptr;
        lista.push_back({nome, antes ? std::optional<std::string>(antes) : std::nullopt});
        definidas().push_back(nome);
    }
    if (valor)
        setenv(nome.c_str(), valor, 1);
    else
        unsetenv(nome.c_str());
}

// The value of a variable, empty when unset.
std::string valor_de(const char* nome) {
    const char* valor = std::getenv(nome);
    return valor ? valor : "";
}

bool localidade_existe(const char* nome) {
    locale_t localidade = newlocale(LC_MESSAGES_MASK | LC_TIME_MASK, nome, locale_t{});
    if (!localidade) return false;
    freelocale(localidade);
    return true;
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
    // Not even a value the user had set reaches the programs started later.
    mudar_para_o_programa("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", false);
}

void preparar_idioma_portugues() {
    if (const std::string todas = valor_de("LC_ALL"); !todas.empty()) {
        mudar_para_o_programa("LANG", todas.c_str());
        mudar_para_o_programa("LC_ALL", nullptr);
    }
    mudar_para_o_programa("LANGUAGE", kIdiomasPortugues);
    if (localidade_existe(kLocalidadePortugues)) {
        mudar_para_o_programa("LC_MESSAGES", kLocalidadePortugues);
        mudar_para_o_programa("LC_TIME", kLocalidadePortugues);
        return;
    }
    std::string mensagens = valor_de("LC_MESSAGES");
    if (mensagens.empty()) mensagens = valor_de("LANG");
    if (mensagens.empty() || mensagens == "C" || mensagens == "POSIX")
        mudar_para_o_programa("LC_MESSAGES", "C.UTF-8");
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
    for (const auto& original : originais())
        if (original.valor) ambiente.push_back(original.nome + "=" + *original.valor);
    return ambiente;
}

}  // namespace quorvel::so
