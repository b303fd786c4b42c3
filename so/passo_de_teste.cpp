#include "so/passo_de_teste.hpp"

#include <csignal>

namespace quorvel::so {

namespace {

std::string& passo_fatal() {
    static std::string passo;
    return passo;
}

}  // namespace

void morrer_no_passo(std::string nome) {
    passo_fatal() = std::move(nome);
}

void passo_de_teste(std::string_view nome) {
    if (!passo_fatal().empty() && passo_fatal() == nome) std::raise(SIGKILL);
}

}  // namespace quorvel::so
