// The office server's shared record (drawing a pending code, setting it, and reading it as the
// status does), what the server announces by mDNS, and the release of its announcement.
#include "rede/servidor_estado.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rede/anuncio_mdns.hpp"
#include "testes/apoio/publicador_falso.hpp"

namespace quorvel::rede {
namespace {

using namespace std::chrono_literals;
using Instante = std::chrono::steady_clock::time_point;

// A code counts as in force only while its deadline is strictly later than `agora` and at least
// one attempt remains. One expiring exactly at `agora` is already out, while one with 1900 ms and
// a single attempt left still passes.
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
        // The code goes in before the lock is poisoned. That case has 600 s and five attempts
        // left, so its refusal can come only from the state of the lock.
        if (c.envenenado) servidor.codigo.envenenar();
        const auto lido = codigo_em_vigor(servidor, agora);
        ASSERT_EQ(lido.has_value(), c.em_vigor) << c.nome;
        if (lido) {
            EXPECT_EQ(lido->texto, "012345");
            EXPECT_EQ(lido->tentativas, 1u);
        }
    }
}

using testes::PublicadorFalso;

TEST(AnuncioMdns, RetiradoUmaVezAoSerLargado) {
    auto publicador = std::make_shared<PublicadorFalso>();
    {
        std::optional<AnuncioMdns> anuncio;
        anuncio.emplace("Escritório._quorvel._tcp.local.", publicador);
        AnuncioMdns movido = std::move(*anuncio);
        // The reset destroys the moved-from object while `movido` is still alive, so an empty list
        // here shows that the duty to withdraw went along with the move.
        anuncio.reset();  // the moved-from one withdraws nothing
        EXPECT_TRUE(publicador->retirados().empty());
    }
    // By now `movido` has been destroyed too. A second entry would mean that both objects withdrew
    // the same name.
    EXPECT_EQ(publicador->retirados(), std::vector<std::string>{"Escritório._quorvel._tcp.local."});
    EXPECT_EQ(publicador.use_count(), 1) << "the handle is let go";

    auto com_falha = std::make_shared<PublicadorFalso>(false, true);
    // Destructors are noexcept by default, so an exception escaping this one would end the process
    // instead of failing the expectation. The withdrawal must still have been attempted once.
    EXPECT_NO_THROW({ AnuncioMdns anuncio("x", com_falha); });
    EXPECT_EQ(com_falha->retirados().size(), 1u);
}

// The code is the draw modulo 1,000,000, padded to six digits: 1,000,123 gives "000123". Draws
// from 4,294,000,000 up are refused because that is the last multiple of a million within 32 bits;
// below it each code comes from exactly 4294 draws, so none is favoured.
TEST(CodigoPareamento, SorteioViraSeisDigitosAbaixoDoLimite) {
    const struct {
        std::uint32_t sorteio;
        std::optional<std::string> codigo;
    } casos[] = {
        {0, "000000"},
        {7, "000007"},
        {1'000'123, "000123"},
        {4'293'999'999u, "999999"},
        {4'294'000'000u, std::nullopt},
        {0xFFFFFFFFu, std::nullopt},
    };
    for (const auto& c : casos)
        EXPECT_EQ(codigo_do_sorteio(c.sorteio), c.codigo) << c.sorteio;
}

TEST(CodigoPareamento, SorteiaDeNovoAteSessentaEQuatroVezesEParaQuandoAFonteFalha) {
    using Sorteios = std::vector<std::optional<std::uint32_t>>;
    const Sorteios recusados(64, 4'294'000'000u);
    // Sixty-three refusals followed by 42 put the accepted value on the very last draw allowed.
    Sorteios ultimo_aceito(63, 0xFFFFFFFFu);
    ultimo_aceito.push_back(42);
    const struct {
        const char* nome;
        Sorteios sorteios;
        std::optional<std::string> codigo;
        std::size_t tirados;
    } casos[] = {
        {"primeiro aceito", {7, 8}, "000007", 1},
        {"um recusado", {4'294'000'000u, 4'293'999'999u}, "999999", 2},
        {"aceito no 64º", ultimo_aceito, "000042", 64},
        {"64 recusados", recusados, std::nullopt, 64},
        {"fonte falha", {4'294'000'001u, std::nullopt, 5}, std::nullopt, 2},
    };
    for (const auto& c : casos) {
        std::size_t tirados = 0;
        // An empty result means that the source failed, which differs from a refused draw: it ends
        // the search at once. In the last case the second draw fails and the 5 behind it is never
        // taken, hence two draws.
        auto codigo = gerar_codigo_pareamento([&]() -> std::optional<std::uint32_t> {
            // Keeps the index within the list if the generator asks for more than the case
            // provides, and reports it as a failure.
            if (tirados >= c.sorteios.size()) {
                ADD_FAILURE() << c.nome << ": drew past the limit";
                return std::nullopt;
            }
            return c.sorteios[tirados++];
        });
        EXPECT_EQ(codigo, c.codigo) << c.nome;
        EXPECT_EQ(tirados, c.tirados) << c.nome;
    }
    // The default source is random, so only the shape of the result can be checked: six
    // characters, digits only.
    const auto do_sistema = gerar_codigo_pareamento();
    ASSERT_TRUE(do_sistema);
    EXPECT_EQ(do_sistema->size(), 6u);
    EXPECT_EQ(do_sistema->find_first_not_of("0123456789"), std::string::npos);
}

TEST(CodigoPareamento, NovoCodigoSubstituiOAnteriorPorSeiscentosSegundosECincoTentativas) {
    EstadoServidor servidor("Escritório", std::string(64, 'a'));
    const Instante agora(1000s);
    ASSERT_TRUE(definir_codigo(servidor, "111111", agora));
    ASSERT_TRUE(definir_codigo(servidor, "222222", agora + 1s));
    auto lido = codigo_em_vigor(servidor, agora + 1s);
    ASSERT_TRUE(lido);
    EXPECT_EQ(lido->texto, "222222");
    // The deadline runs from the second call: 1 s + 600 s gives 601 s. The new code brings its own
    // deadline and takes nothing from the first one.
    EXPECT_EQ(lido->expira_em, agora + 601s);
    EXPECT_EQ(lido->tentativas, 5u);
    EXPECT_FALSE(codigo_em_vigor(servidor, agora + 601s));

    servidor.codigo.envenenar();
    EXPECT_FALSE(definir_codigo(servidor, "333333", agora + 2s));
}

TEST(AnuncioServidor, InstanciaETxtComOsNomesCortados) {
    // The table keeps only a pointer to this text, so the string must outlive it.
    const std::string longo_pc(50, 'P');
    // Fifty-nine letters plus "ç" make 60 characters but 61 bytes in UTF-8. The expected text
    // keeps the whole "ç" and drops "ã"; a cut at 60 bytes would split the letter.
    const std::string longo_loja = std::string(59, 'l') + "çã";
    const struct {
        const char* computador;
        std::string loja;
        std::string instancia;
        std::string txt_loja;
        std::string txt_pc;
    } casos[] = {
        {"ESCRITORIO-01", "Contábil Silva", "Quorvel ESCRITORIO-01", "Contábil Silva",
         "ESCRITORIO-01"},
        {longo_pc.c_str(), longo_loja, "Quorvel " + std::string(40, 'P'),
         std::string(59, 'l') + "ç", std::string(40, 'P')},
        {"SALA\x01-2", "Loja\nNova\x7f", "Quorvel SALA-2", "LojaNova", "SALA-2"},
    };
    for (const auto& c : casos) {
        const DadosAnuncio a = anuncio_do_servidor(c.computador, c.loja, 47800);
        EXPECT_EQ(a.instancia, c.instancia) << c.computador;
        EXPECT_EQ(a.porta, 47800);
        using Txt = std::vector<std::pair<std::string, std::string>>;
        // The pairs are compared as a sequence, so their order is part of what is checked, not
        // just their content.
        EXPECT_EQ(a.txt, (Txt{{"loja", c.txt_loja}, {"pc", c.txt_pc}, {"v", "1"}})) << c.computador;
    }
}

}  // namespace
}  // namespace quorvel::rede
