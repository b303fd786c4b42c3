// The office server's shared record (the pending code as the status reads it) and the release of
// its mDNS announcement.
#include "rede/servidor_estado.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rede/anuncio_mdns.hpp"

namespace quorvel::rede {
namespace {

using namespace std::chrono_literals;
using Instante = std::chrono::steady_clock::time_point;

TEST(EstadoServidor, CodigoEmVigorSoAntesDeVencerEComTentativas) {
    const Instante agora(1000s);
    const struct {
        const char* nome;
        std::optional<CodigoPendente> guardado;
        bool envenenado;
        bool em_vigor;
    } casos[] = {
        {"válido", CodigoPendente{"012345", agora + 1900ms, 1}, false, true},
        {"sem código", std::nullopt, false, false},
        {"vence agora", CodigoPendente{"012345", agora, 5}, false, false},
        {"sem tentativas", CodigoPendente{"012345", agora + 600s, 0}, false, false},
        {"trava inutilizável", CodigoPendente{"012345", agora + 600s, 5}, true, false},
    };
    for (const auto& c : casos) {
        EstadoServidor servidor("Escritório", std::string(64, 'a'));
        **servidor.codigo.travar() = c.guardado;
        if (c.envenenado) servidor.codigo.envenenar();
        const auto lido = codigo_em_vigor(servidor, agora);
        ASSERT_EQ(lido.has_value(), c.em_vigor) << c.nome;
        if (lido) {
            EXPECT_EQ(lido->texto, "012345");
            EXPECT_EQ(lido->tentativas, 1u);
        }
    }
}

class PublicadorFalso : public PublicadorMdns {
  public:
    explicit PublicadorFalso(bool falhar = false) : falhar_(falhar) {}
    void retirar(const std::string& nome_completo) override {
        retirados.push_back(nome_completo);
        if (falhar_) throw std::runtime_error("serviço fora do ar");
    }
    std::vector<std::string> retirados;

  private:
    bool falhar_;
};

TEST(AnuncioMdns, RetiradoUmaVezAoSerLargado) {
    auto publicador = std::make_shared<PublicadorFalso>();
    {
        std::optional<AnuncioMdns> anuncio;
        anuncio.emplace("Escritório._quorvel._tcp.local.", publicador);
        AnuncioMdns movido = std::move(*anuncio);
        anuncio.reset();  // the moved-from one withdraws nothing
        EXPECT_TRUE(publicador->retirados.empty());
    }
    EXPECT_EQ(publicador->retirados, std::vector<std::string>{"Escritório._quorvel._tcp.local."});
    EXPECT_EQ(publicador.use_count(), 1) << "the handle is let go";

    auto com_falha = std::make_shared<PublicadorFalso>(true);
    EXPECT_NO_THROW({ AnuncioMdns anuncio("x", com_falha); });
    EXPECT_EQ(com_falha->retirados.size(), 1u);
}

}  // namespace
}  // namespace quorvel::rede
