// For the update tests: a package made and signed in the test, a manifest offering it, and a
// recording stand-in for putting a package in place of the program folder. Not shared by
// threads (the stand-in is read after the command it served has ended).
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "base/resultado.hpp"
#include "so/atualizador.hpp"
#include "testes/apoio/chave_minisign_teste.hpp"

namespace quorvel::testes {

// Records every package handed to it; refuses with `recusa` when set.
class AtualizadorGravado : public so::AtualizadorPrograma {
  public:
    Resultado<void> instalar(const std::filesystem::path& pacote,
                             const std::filesystem::path& pasta_programa,
                             std::string_view nome_programa) override {
        std::ifstream arquivo(pacote, std::ios::binary);
        pacotes.emplace_back(std::istreambuf_iterator<char>(arquivo),
                             std::istreambuf_iterator<char>());
        pastas.push_back(pasta_programa);
        nomes.emplace_back(nome_programa);
        if (recusa) return falha(*recusa);
        return {};
    }
    std::vector<Bytes> pacotes;
    std::vector<std::filesystem::path> pastas;
    std::vector<std::string> nomes;
    std::optional<std::string> recusa;
};

// The target of this computer ("linux-" and the machine name).
inline std::string alvo_desta_maquina() {
    return "linux-" + so::nome_da_maquina().value_or("?");
}

// A manifest offering `versao` for this computer's target, with its package at `url`.
inline std::string manifesto_com(const std::string& versao, const std::string& url,
                                 const std::string& assinatura, const std::string& extra = "") {
    nlohmann::json m = {
        {"versao", versao},
        {"pacotes", {{alvo_desta_maquina(), {{"url", url}, {"assinatura", assinatura}}}}}};
    if (!extra.empty()) m.update(nlohmann::json::parse(extra));
    return m.dump();
}

}  // namespace quorvel::testes
