// Test fixture for calling command handlers directly: an application state over a fresh office
// database with a fake clock set to a chosen UTC moment, a signed-in partner, and the calls that
// return a handler's value, its refusal sentence, or the audit rows written so far.
// One fixture per test; not shared by threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/comandos/registro.hpp"
#include "dados/sqlite.hpp"
#include "dominio/calendario.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/banco_temporario.hpp"
#include "testes/apoio/estado_teste.hpp"

namespace quorvel::testes {

// The UTC moment of a civil day at an hour (15:00 by default: the office's day is that day).
inline std::chrono::system_clock::time_point momento_utc(int ano, unsigned mes, unsigned dia,
                                                         int hora = 15) {
    const auto dias = dominio::data_para_dias(dominio::Data{ano, mes, dia});
    return std::chrono::system_clock::time_point(std::chrono::seconds(dias * 86400 + hora * 3600));
}

// A command that writes its answer as text, called like the others: its value read back.
inline app::Manipulador como_valor(app::ManipuladorTexto comando) {
    return
        [comando = std::move(comando)](app::Aplicacao& a, app::Estado& e,
                                       const app::Argumentos& argumentos) -> app::RespostaComando {
            auto texto = comando(a, e, argumentos);
            if (!texto) return texto.falha();
            return nlohmann::ordered_json::parse(*texto);
        };
}

class ComandosTeste : public ::testing::Test {
  protected:
    ComandosTeste() { t.entrar(dominio::Perfil::dono); }

    app::RespostaComando chamar(const app::Manipulador& comando,
                                const std::string& argumentos = "{}") {
        return comando(aplicacao.app, t.estado(), app::Argumentos::de_texto("comando", argumentos));
    }
    // The value; a refusal fails the test.
    nlohmann::ordered_json ok(const app::Manipulador& comando,
                              const std::string& argumentos = "{}") {
        auto r = chamar(comando, argumentos);
        if (!r) ADD_FAILURE() << argumentos << ": " << r.erro();
        return r ? *r : nlohmann::ordered_json();
    }
    // The refusal sentence, or "(sucesso) " and the value.
    std::string erro(const app::Manipulador& comando, const std::string& argumentos = "{}") {
        auto r = chamar(comando, argumentos);
        return r ? "(sucesso) " + r->dump() : r.erro();
    }
    // "acao detalhe" of every audit row, oldest first.
    std::vector<std::string> auditoria() {
        std::vector<std::string> linhas;
        auto lido = dados::consultar([&] {
            auto con = t.banco().conexao();
            auto c = con.preparar("SELECT acao || ' ' || detalhe FROM auditoria ORDER BY id");
            while (c.passo())
                linhas.push_back(c.texto(0));
        });
        EXPECT_TRUE(lido);
        return linhas;
    }
    std::int64_t inteiro(const std::string& sql) { return ler_inteiro(t.banco(), sql); }
    std::string texto(const std::string& sql) { return ler_texto(t.banco(), sql); }

    EstadoTeste t;
    AplicacaoTeste aplicacao;
};

}  // namespace quorvel::testes
