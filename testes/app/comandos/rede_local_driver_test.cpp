// The firewall commands from outside: quorvel-driver with stand-in firewall programs first on its
// PATH, over a data folder of a new office whose owner is signed in.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/firewall_falso.hpp"

namespace quorvel::app {
namespace {

using nlohmann::json;

// A new office in `pasta`, for a driver that inherits the stand-ins' PATH.
std::vector<std::string> ambiente(const testes::PastaTemporaria& pasta) {
    return testes::ambiente_com({{"KX_QV_PASTA_DADOS", (pasta / "dados").string()},
                                 {"KX_QV_DEMO", std::nullopt},
                                 {"XDG_CONFIG_HOME", (pasta / "config").string()}});
}

// The details of the audit entries of one action, oldest first.
std::vector<std::string> detalhes_auditados(const std::filesystem::path& banco,
                                            const std::string& acao) {
    sqlite3* db = nullptr;
    std::vector<std::string> detalhes;
    if (sqlite3_open_v2(banco.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* consulta = nullptr;
        sqlite3_prepare_v2(db, "SELECT detalhe FROM auditoria WHERE acao = ?1 ORDER BY id", -1,
                           &consulta, nullptr);
        sqlite3_bind_text(consulta, 1, acao.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(consulta) == SQLITE_ROW)
            detalhes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(consulta, 0)));
        sqlite3_finalize(consulta);
    }
    sqlite3_close(db);
    return detalhes;
}

TEST(RedeLocalDriver, AbrirOFirewalldEAuditar) {
    testes::FirewallFalso firewall;  // PATH first, so the driver inherits it
    firewall.ligar_firewalld("public");
    testes::PastaTemporaria pasta;
    testes::Driver driver{{}, ambiente(pasta)};
    testes::instalar_escritorio(driver);

    EXPECT_EQ(driver.chamar("rede_firewall")["ok"],
              json::parse(R"({"regra":false,"perfilRede":"pública"})"));
    EXPECT_EQ(driver.chamar("rede_liberar_firewall")["ok"],
              json::parse(R"({"regra":true,"perfilRede":"pública"})"));
    EXPECT_EQ(driver.chamar("rede_firewall")["ok"],
              json::parse(R"({"regra":true,"perfilRede":"pública"})"));
    const auto chamadas = firewall.chamadas();
    EXPECT_NE(std::find(chamadas.begin(), chamadas.end(),
                        "firewall-cmd --permanent --add-port=47800/tcp"),
              chamadas.end());

    // Refused additions never reach a rule that is already there.
    firewall.criar("recusar");
    EXPECT_TRUE(driver.chamar("rede_liberar_firewall").contains("ok"));
    EXPECT_EQ(driver.esperar_fim(), 0) << driver.erros();
    EXPECT_EQ(detalhes_auditados(pasta / "dados" / "loja.db", "rede_firewall_liberado"),
              (std::vector<std::string>(2, R"({"regra":"Quorvel - servidor do escritório"})")));
}

TEST(RedeLocalDriver, AdicaoRecusadaNaoAudita) {
    testes::FirewallFalso firewall;
    firewall.ligar_ufw();
    firewall.criar("recusar");
    testes::PastaTemporaria pasta;
    testes::Driver driver{{}, ambiente(pasta)};
    testes::instalar_escritorio(driver);
    EXPECT_EQ(driver.chamar("rede_liberar_firewall")["erro"],
              "O sistema não liberou: a senha de administrador foi recusada ou falhou.");
    EXPECT_EQ(driver.chamar("rede_firewall")["ok"],
              json::parse(R"({"regra":false,"perfilRede":null})"));
    EXPECT_EQ(driver.esperar_fim(), 0) << driver.erros();
}

}  // namespace
}  // namespace quorvel::app
