// The handshake places of the office server: the shared places, bounded per address, where the
// connection waiting longest gives way to a newcomer; the places kept for the addresses stations
// came from; a dropped connection's place given back once.
#include "rede/antessala.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::rede {
namespace {

// Each entry records the order in which connections were dropped.
class Salao {
  public:
    explicit Salao(Antessala::Limites limites) : antessala(Antessala::criar(limites)) {}
    // A connection from `endereco` named `nome`: true when it got a place.
    bool entrar(const std::string& nome, const std::string& endereco) {
        auto lugar = antessala->entrar(endereco, [this, nome] { derrubados.push_back(nome); });
        if (!lugar) return false;
        lugares.emplace_back(nome, std::move(*lugar));
        return true;
    }
    // Ends the handshake of `nome` (its place goes back).
    void sair(const std::string& nome) {
        for (auto& [quem, lugar] : lugares)
            if (quem == nome) lugar.devolver();
    }
    bool reservado(const std::string& nome) const {
        for (const auto& [quem, lugar] : lugares)
            if (quem == nome) return lugar.reservado();
        return false;
    }

    std::shared_ptr<Antessala> antessala;
    std::vector<std::string> derrubados;
    std::vector<std::pair<std::string, Antessala::Lugar>> lugares;
};

using Limites = Antessala::Limites;
using Nomes = std::vector<std::string>;

TEST(Antessala, QuemEsperaMaisCedeOLugarQuandoTodosEstaoTomados) {
    Salao s(Limites{.comuns = 3, .por_endereco = 2, .estacoes = 2, .por_estacao = 1});
    EXPECT_TRUE(s.entrar("a1", "10.0.0.1"));
    EXPECT_TRUE(s.entrar("b1", "10.0.0.2"));
    EXPECT_TRUE(s.entrar("a2", "10.0.0.1"));
    EXPECT_FALSE(s.entrar("a3", "10.0.0.1")) << "its address holds all it may";
    EXPECT_TRUE(s.derrubados.empty());

    // Full: every newcomer from another address pushes out the one waiting longest.
    EXPECT_TRUE(s.entrar("c1", "10.0.0.3"));
    EXPECT_TRUE(s.entrar("d1", "10.0.0.4"));
    EXPECT_EQ(s.derrubados, (Nomes{"a1", "b1"}));
    EXPECT_EQ(s.antessala->ocupados(), 3u);
    // a1 went: its address may come in again, pushing out a2 (now the oldest).
    EXPECT_TRUE(s.entrar("a4", "10.0.0.1"));
    EXPECT_EQ(s.derrubados, (Nomes{"a1", "b1", "a2"}));

    // Places given back by a finished handshake are free again; a dropped one gives nothing back
    // twice.
    s.sair("c1");
    s.sair("a1");
    EXPECT_EQ(s.antessala->ocupados(), 2u);
    EXPECT_TRUE(s.entrar("e1", "10.0.0.5"));
    EXPECT_EQ(s.derrubados.size(), 3u);
    EXPECT_EQ(s.antessala->ocupados(), 3u);
}

TEST(Antessala, EnderecosDeEstacoesTemLugaresQueNinguemTira) {
    Salao s(Limites{.comuns = 2, .por_endereco = 2, .estacoes = 2, .por_estacao = 1});
    s.antessala->conhecer("192.168.0.10");
    s.antessala->conhecer("192.168.0.11");
    EXPECT_TRUE(s.entrar("estacao", "192.168.0.10"));
    EXPECT_TRUE(s.reservado("estacao"));
    // Many addresses keep every shared place busy: the kept place stays.
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(s.entrar("x" + std::to_string(i), "10.0.1." + std::to_string(i)));
    EXPECT_EQ(std::count(s.derrubados.begin(), s.derrubados.end(), "estacao"), 0);
    EXPECT_EQ(s.antessala->ocupados(), 3u);

    // A second connection from the same station address: its kept place is taken, so it waits
    // in a shared one (where it can be pushed out like any other).
    EXPECT_TRUE(s.entrar("estacao-2", "192.168.0.10"));
    EXPECT_FALSE(s.reservado("estacao-2"));
    EXPECT_TRUE(s.entrar("outra-estacao", "192.168.0.11"));
    EXPECT_TRUE(s.reservado("outra-estacao"));
    // The kept places in all: a third station address waits in a shared place.
    s.antessala->conhecer("192.168.0.12");
    EXPECT_TRUE(s.entrar("terceira", "192.168.0.12"));
    EXPECT_FALSE(s.reservado("terceira"));

    // Its handshake over, the station's kept place is free for it again.
    s.sair("estacao");
    EXPECT_TRUE(s.entrar("estacao-3", "192.168.0.10"));
    EXPECT_TRUE(s.reservado("estacao-3"));
}

TEST(Antessala, EnderecosLembradosSaoLimitados) {
    Salao s(Limites{.comuns = 1,
                    .por_endereco = 1,
                    .estacoes = 4,
                    .por_estacao = 1,
                    .enderecos_conhecidos = 2});
    s.antessala->conhecer("10.0.0.1");
    s.antessala->conhecer("10.0.0.2");
    s.antessala->conhecer("10.0.0.1");  // already known: changes nothing
    s.antessala->conhecer("10.0.0.3");  // the oldest learned is forgotten
    EXPECT_FALSE(s.antessala->conhecido("10.0.0.1"));
    EXPECT_TRUE(s.antessala->conhecido("10.0.0.2"));
    EXPECT_TRUE(s.antessala->conhecido("10.0.0.3"));
}

TEST(Antessala, SemLugaresComunsSoEstacoesConhecidasEntram) {
    Salao s(Limites{.comuns = 0, .por_endereco = 8, .estacoes = 1, .por_estacao = 1});
    EXPECT_FALSE(s.entrar("estranho", "10.0.0.9"));
    s.antessala->conhecer("10.0.0.1");
    EXPECT_TRUE(s.entrar("estacao", "10.0.0.1"));
    EXPECT_FALSE(s.entrar("estacao-2", "10.0.0.1"));
    EXPECT_TRUE(s.derrubados.empty());
}

}  // namespace
}  // namespace quorvel::rede
