#include "dados/pool.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dados/banco.hpp"
#include "testes/apoio/banco_temporario.hpp"

namespace quorvel::dados {
namespace {

using namespace std::chrono_literals;
using testes::BancoTemporario;

// Waits (without a time limit of its own) until the pool reports the wanted number of waiters.
void aguardar_esperando(Banco& banco, int quantos) {
    while (banco.situacao().esperando != quantos)
        std::this_thread::sleep_for(1ms);
}

std::string pragma(Conexao& con, const std::string& nome) {
    auto ler = con.preparar("PRAGMA " + nome);
    EXPECT_TRUE(ler.passo()) << nome;
    return ler.texto(0);
}

void conferir_ajustes(Conexao& con) {
    EXPECT_EQ(pragma(con, "journal_mode"), "wal");
    EXPECT_EQ(pragma(con, "synchronous"), "2");  // FULL
    EXPECT_EQ(pragma(con, "foreign_keys"), "1");
    EXPECT_EQ(pragma(con, "cache_size"), "-32768");
    EXPECT_EQ(pragma(con, "busy_timeout"), "5000");
}

// A connection is recognised by a temporary table, which only the connection that made it sees.
void marcar(Conexao& con) {
    con.executar("CREATE TEMP TABLE marca (x)");
}
bool marcada(Conexao& con) {
    auto ler = con.preparar("SELECT count(*) FROM sqlite_temp_schema WHERE name = 'marca'");
    ler.passo();
    return ler.inteiro(0) == 1;
}

class PoolArquivo : public ::testing::Test {
  protected:
    // No migrations: only the bookkeeping table, so the pool is all there is to test.
    BancoTemporario temp_{std::span<const Migracao>{}};
    Banco& banco_ = temp_.banco();
};

TEST_F(PoolArquivo, CadaConexaoTemOsAjustesInclusiveAsNovasDepoisDeTrocadas) {
    EXPECT_EQ(banco_.situacao().abertas, 1);  // the one opened with the pool
    {
        std::vector<Conexao> quatro;
        for (int i = 0; i < 4; ++i)
            quatro.push_back(banco_.conexao());
        EXPECT_EQ(banco_.situacao().abertas, 4);
        for (auto& con : quatro) {
            conferir_ajustes(con);
            marcar(con);
        }
    }
    EXPECT_EQ(banco_.situacao().livres, 4);
    // 31 minutes later every one of them is past its life: the next one lent is new.
    temp_.relogio().avancar(31min);
    auto nova = banco_.conexao();
    EXPECT_FALSE(marcada(nova));
    conferir_ajustes(nova);
    EXPECT_EQ(banco_.situacao().abertas, 1);
}

TEST_F(PoolArquivo, ChavesEstrangeirasValemEmTodasAsConexoes) {
    ASSERT_TRUE(consultar([&] {
        banco_.conexao().executar(
            "CREATE TABLE pai (id INTEGER PRIMARY KEY) STRICT;"
            "CREATE TABLE filho (id INTEGER PRIMARY KEY, pai INTEGER REFERENCES pai(id)) STRICT;");
    }));
    std::vector<Conexao> quatro;
    for (int i = 0; i < 4; ++i)
        quatro.push_back(banco_.conexao());
    for (auto& con : quatro) {
        auto r = consultar([&] { con.executar("INSERT INTO filho (pai) VALUES (99)"); });
        ASSERT_FALSE(r);
        EXPECT_NE(r.erro().causa().find("FOREIGN KEY"), std::string::npos) << r.erro().causa();
    }
}

TEST_F(PoolArquivo, ConexaoEmprestadaAlemDaVidaFechaAoVoltar) {
    {
        auto con = banco_.conexao();
        marcar(con);
        temp_.relogio().avancar(31min);
    }
    EXPECT_EQ(banco_.situacao().abertas, 0);
    auto outra = banco_.conexao();
    EXPECT_FALSE(marcada(outra));
}

TEST_F(PoolArquivo, ConexaoEmUsoContinuaAteTrintaMinutosDeVidaEEntaoEhTrocada) {
    {
        auto con = banco_.conexao();
        marcar(con);
    }
    // Used every 9 minutes, it never goes idle for 10; it is replaced when 30 minutes old.
    for (int vez = 1; vez <= 3; ++vez) {
        temp_.relogio().avancar(9min);
        auto con = banco_.conexao();
        EXPECT_TRUE(marcada(con)) << "aos " << 9 * vez << " minutos";
    }
    temp_.relogio().avancar(4min);  // 31 minutes of life
    auto con = banco_.conexao();
    EXPECT_FALSE(marcada(con));
    conferir_ajustes(con);
}

TEST_F(PoolArquivo, ConexoesOciosasPorDezMinutosSaoFechadas) {
    {
        auto a = banco_.conexao();
        auto b = banco_.conexao();
        marcar(a);
        marcar(b);
    }
    EXPECT_EQ(banco_.situacao().abertas, 2);
    temp_.relogio().avancar(9min);
    {
        auto con = banco_.conexao();  // within the limit: an idle one is lent again
        EXPECT_TRUE(marcada(con));
    }
    temp_.relogio().avancar(10min);
    auto con = banco_.conexao();
    EXPECT_FALSE(marcada(con));
    EXPECT_EQ(banco_.situacao().abertas, 1);
}

TEST_F(PoolArquivo, QuemEsperaEhAtendidoNaOrdemDeChegada) {
    std::vector<Conexao> ocupadas;
    for (int i = 0; i < 4; ++i)
        ocupadas.push_back(banco_.conexao());

    std::mutex mutex;
    std::vector<int> ordem;
    std::vector<std::thread> esperando;
    constexpr int kQuantos = 6;
    for (int i = 0; i < kQuantos; ++i) {
        esperando.emplace_back([&, i] {
            auto con = banco_.conexao();
            std::lock_guard<std::mutex> trava(mutex);
            ordem.push_back(i);
        });
        aguardar_esperando(banco_, i + 1);
    }
    // One connection comes back; it passes from waiter to waiter in their order of arrival.
    ocupadas.pop_back();
    for (auto& t : esperando)
        t.join();
    std::vector<int> esperada;
    for (int i = 0; i < kQuantos; ++i)
        esperada.push_back(i);
    EXPECT_EQ(ordem, esperada);
    EXPECT_EQ(banco_.situacao().abertas, 4);
    EXPECT_EQ(banco_.situacao().esperando, 0);
}

TEST_F(PoolArquivo, QuemEsperaTrintaSegundosDesiste) {
    std::vector<Conexao> ocupadas;
    for (int i = 0; i < 4; ++i)
        ocupadas.push_back(banco_.conexao());

    auto primeiro = std::async(std::launch::async, [&] {
        return consultar([&] { return banco_.conexao().ultimo_id(); });
    });
    aguardar_esperando(banco_, 1);
    temp_.relogio().avancar(29s);
    std::this_thread::sleep_for(300ms);  // it looks at the clock again meanwhile
    auto segundo = std::async(std::launch::async, [&] {
        return consultar([&] { return banco_.conexao().ultimo_id(); });
    });
    aguardar_esperando(banco_, 2);
    // The first one has waited 30 s now, the second only 1 s.
    temp_.relogio().avancar(1s);
    auto r = primeiro.get();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.erro().tipo(), ErroDados::Tipo::Consulta);
    EXPECT_EQ(banco_.situacao().esperando, 1);

    ocupadas.pop_back();
    EXPECT_TRUE(segundo.get());
    EXPECT_EQ(banco_.situacao().esperando, 0);
}

TEST_F(PoolArquivo, FechadoRecusaQuemEsperaELevaAsEmprestadasAoVoltarem) {
    {
        auto con = banco_.conexao();
        con.executar("CREATE TABLE t (x)");
        con.executar("INSERT INTO t VALUES (1)");
    }
    const auto wal = temp_.arquivo().string() + "-wal";
    ASSERT_TRUE(std::filesystem::exists(wal));
    std::vector<Conexao> ocupadas;
    for (int i = 0; i < 4; ++i)
        ocupadas.push_back(banco_.conexao());
    auto esperando = std::async(std::launch::async, [&] {
        return consultar([&] { return banco_.conexao().ultimo_id(); });
    });
    aguardar_esperando(banco_, 1);

    // Closed while all four are lent: the waiter is refused at once, not after 30 s.
    EXPECT_FALSE(banco_.fechar(0s));
    auto recusado = esperando.get();
    ASSERT_FALSE(recusado);
    EXPECT_EQ(recusado.erro().tipo(), ErroDados::Tipo::Consulta);
    EXPECT_FALSE(consultar([&] { return banco_.conexao().ultimo_id(); }));
    EXPECT_EQ(banco_.situacao().abertas, 4);

    // Each one closes as it comes back; the last one checkpoints the log away.
    ocupadas.pop_back();
    EXPECT_EQ(banco_.situacao().abertas, 3);
    EXPECT_EQ(banco_.situacao().livres, 0);
    ocupadas.clear();
    EXPECT_TRUE(banco_.fechar(0s));
    EXPECT_FALSE(std::filesystem::exists(wal));
}

TEST(PoolMemoria, UmaSoConexaoQueGuardaOsDadosPorMaisQueOTempoPasse) {
    base::RelogioFalso relogio;
    constexpr Migracao kNotas[] = {{1, "notas", "CREATE TABLE notas (texto TEXT NOT NULL) STRICT"}};
    auto aberto = abrir_banco_memoria(relogio, kNotas);
    ASSERT_TRUE(aberto) << aberto.erro().depuracao();
    Banco& banco = **aberto;
    EXPECT_TRUE(banco.em_memoria());
    ASSERT_TRUE(consultar([&] {
        auto con = banco.conexao();
        EXPECT_EQ(pragma(con, "foreign_keys"), "1");
        con.preparar("INSERT INTO notas VALUES (?1)").com("guardada").executar();
    }));

    relogio.avancar(3h);
    std::optional<Conexao> con(banco.conexao());
    EXPECT_EQ(banco.situacao().abertas, 1);
    // While it is lent, the next caller waits for that same connection.
    auto outro = std::async(std::launch::async, [&] {
        return consultar([&] {
            auto c = banco.conexao();
            auto ler = c.preparar("SELECT texto FROM notas");
            c.executar("SELECT 1");
            return ler.passo() ? ler.texto(0) : std::string();
        });
    });
    aguardar_esperando(banco, 1);
    relogio.avancar(29s);
    con.reset();
    auto lido = outro.get();
    ASSERT_TRUE(lido) << lido.erro().depuracao();
    EXPECT_EQ(*lido, "guardada");
    relogio.avancar(24h);
    EXPECT_EQ(testes::ler_texto(banco, "SELECT texto FROM notas"), "guardada");
    EXPECT_EQ(banco.situacao().abertas, 1);
}

}  // namespace
}  // namespace quorvel::dados
