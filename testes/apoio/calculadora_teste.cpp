#include "testes/apoio/calculadora_teste.hpp"

#include <fstream>
#include <stdexcept>

#include "testes/apoio/driver.hpp"

namespace quorvel::testes {

std::filesystem::path instalar_calculadora_falsa(const std::filesystem::path& pasta,
                                                 const std::string& roteiro) {
    const auto raiz = pasta / "calculadora-receita";
    std::filesystem::create_directories(raiz / "calculadora" / "db");
    std::filesystem::create_directories(raiz / "jre" / "bin");
    // The temporary stream closes at the end of the statement, so the script is fully written
    // before anything can start the calculator.
    std::ofstream(raiz / "api-regime-geral.jar", std::ios::binary) << roteiro;
    std::ofstream(raiz / "calculadora" / "db" / "calculadora-pro.db") << "banco";
    const auto falsa = pasta_da_compilacao() / "quorvel-calculadora-falsa";
    // create_symlink accepts a missing target, so without this check the link would dangle and
    // fail only later.
    if (!std::filesystem::exists(falsa))
        throw std::runtime_error("quorvel-calculadora-falsa não foi compilada");
    std::filesystem::create_symlink(falsa, raiz / "jre" / "bin" / "java");
    return raiz;
}

void marcar_calculadora_pronta(base::Trava<app::RegistroCalculadora>& registro, std::uint16_t porta,
                               std::string versao) {
    // One lock covers phase, version and port, so no other holder sees half the change.
    auto guarda = registro.travar();
    if (!guarda) throw std::runtime_error("registro da calculadora inutilizável");
    (*guarda)->situacao = {app::EstadoCalculadora::Fase::pronta, std::move(versao)};
    (*guarda)->porta = porta;
}

}  // namespace quorvel::testes
