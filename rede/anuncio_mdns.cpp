/*
 * Builds the data to announce and ties its withdrawal to an object's life: a non-null publicador_
 * means a name is still to be withdrawn, and moving hands that duty on.
 */
#include "rede/anuncio_mdns.hpp"

#include <utility>

#include "dominio/regras_texto.hpp"
#include "rede/protocolo.hpp"

namespace quorvel::rede {

DadosAnuncio anuncio_do_servidor(std::string_view computador, std::string_view nome_escritorio,
                                 std::uint16_t porta) {
    std::string pc = dominio::limitar_texto(computador, 40);
    DadosAnuncio a;
    a.instancia = "Quorvel " + pc;
    a.porta = porta;
    a.txt = {{"loja", dominio::limitar_texto(nome_escritorio, 60)},
             {"pc", std::move(pc)},
             {"v", std::to_string(VERSAO_PROTOCOLO)}};
    return a;
}

AnuncioMdns::AnuncioMdns(std::string nome_completo, std::shared_ptr<PublicadorMdns> publicador)
    : nome_completo_(std::move(nome_completo)), publicador_(std::move(publicador)) {}

AnuncioMdns::~AnuncioMdns() {
    retirar_anuncio();
}

AnuncioMdns::AnuncioMdns(AnuncioMdns&& outro) noexcept
    : nome_completo_(std::move(outro.nome_completo_)),
      publicador_(std::exchange(outro.publicador_, nullptr)) {}

AnuncioMdns& AnuncioMdns::operator=(AnuncioMdns&& outro) noexcept {
    // Without this test, self-assignment would withdraw the live announcement. The old one is
    // withdrawn before the members change, because retirar_anuncio reads nome_completo_.
    if (this != &outro) {
        retirar_anuncio();
        nome_completo_ = std::move(outro.nome_completo_);
        publicador_ = std::exchange(outro.publicador_, nullptr);
    }
    return *this;
}

void AnuncioMdns::retirar_anuncio() noexcept {
    // Emptying the member first makes a later call do nothing. The function is noexcept, so an
    // exception leaving retirar would end the program if it were not caught here.
    auto publicador = std::exchange(publicador_, nullptr);
    if (!publicador) return;
    try {
        publicador->retirar(nome_completo_);
    } catch (...) {
        // A failure of the publishing service while withdrawing is ignored.
    }
}

}  // namespace quorvel::rede
