/*
 * Holds two process-wide slots, one for the fatal step and one for the failing step, which the
 * setters overwrite and the checks compare by exact name.
 */
#include "so/passo_de_teste.hpp"

#include <csignal>
#include <utility>

namespace quorvel::so {

namespace {

std::string& passo_fatal() {
    static std::string passo;
    return passo;
}

struct PassoQueFalha {
    std::string nome;
    int erro = 0;
};

PassoQueFalha& passo_que_falha() {
    static PassoQueFalha passo;
    return passo;
}

}  // namespace

void morrer_no_passo(std::string nome) {
    passo_fatal() = std::move(nome);
}

void passo_de_teste(std::string_view nome) {
    // Without the emptiness test, an unset step would equal an empty `nome` and kill the process.
    if (!passo_fatal().empty() && passo_fatal() == nome) std::raise(SIGKILL);
}

void falhar_no_passo(std::string nome, int erro) {
    passo_que_falha() = {std::move(nome), erro};
}

int erro_de_teste(std::string_view nome) {
    const auto& passo = passo_que_falha();
    return !passo.nome.empty() && passo.nome == nome ? passo.erro : 0;
}

}  // namespace quorvel::so
