// Test fixture for the certificate and capture commands: an office database with a signed-in
// user, the clock set to the real now (the test certificates' dates are relative to today), the
// vault's key folder in a temporary folder, an application handle, and helpers to create
// clients, call command handlers, read the audit log and run fixed SQL. One fixture per test;
// not shared by threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/clientes.hpp"
#include "app/registro.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::testes {

struct EscritorioCaptura {
    EstadoTeste t;
    AplicacaoTeste a;
    VariavelTemporaria configuracao{"XDG_CONFIG_HOME", (t.pasta() / "config").c_str()};

    explicit EscritorioCaptura(dominio::Perfil perfil = dominio::Perfil::dono) {
        t.relogio().definir_utc(std::chrono::system_clock::now());
        t.entrar(perfil);
    }

    app::RespostaComando chamar(const app::Manipulador& comando,
                                const nlohmann::json& argumentos = nlohmann::json::object()) {
        return comando(a.app, t.estado(), app::Argumentos::de_texto("comando", argumentos.dump()));
    }
    // The sentence of a call that must fail, or "(ok) ..." when it succeeded.
    std::string erro(const app::Manipulador& comando,
                     const nlohmann::json& argumentos = nlohmann::json::object()) {
        auto r = chamar(comando, argumentos);
        if (r) return "(ok) " + r->dump();
        return r.erro();
    }

    // A new client through cliente_salvar; its id.
    std::int64_t criar_cliente(const std::string& documento, const std::string& razao,
                               bool ativo = true, const std::string& uf = "SP") {
        nlohmann::json cliente{{"documento", documento},
                               {"razao_social", razao},
                               {"regime", "simples_nacional"},
                               {"uf", uf}};
        auto r = chamar(app::cliente_salvar, {{"id", nullptr}, {"cliente", cliente}});
        if (!r) throw std::runtime_error("cliente de teste: " + r.erro());
        const std::int64_t id = r->get<std::int64_t>();
        if (!ativo) {
            auto d = chamar(app::cliente_definir_ativo, {{"id", id}, {"ativo", false}});
            if (!d) throw std::runtime_error("cliente de teste: " + d.erro());
        }
        return id;
    }

    // "acao usuario detalhe" of every audit entry of the given actions, oldest first.
    std::vector<std::string> auditoria(const std::string& prefixo) {
        std::vector<std::string> linhas;
        auto con = t.banco().conexao();
        auto ler = con.preparar(
            "SELECT acao, usuario, detalhe FROM auditoria WHERE acao LIKE ?1 || '%' ORDER BY id");
        ler.com(prefixo);
        while (ler.passo())
            linhas.push_back(ler.texto(0) + " " + ler.texto(1) + " " + ler.texto(2));
        return linhas;
    }

    void executar(std::string_view sql) { t.banco().conexao().executar(sql); }
};

}  // namespace quorvel::testes
