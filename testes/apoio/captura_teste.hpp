// Test fixtures for the certificate and capture commands: an office database with a signed-in
// user, the clock set to the real now (the test certificates' dates are relative to today), the
// vault's key folder in a temporary folder, an application handle, and helpers to create
// clients, call command handlers, read the audit log and run fixed SQL; and, on top of it, a
// client with a saved certificate facing a fake distribution service that answers a script.
// One fixture per test; not shared by threads (the fake service's script is locked).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/comandos/captura.hpp"
#include "app/comandos/clientes.hpp"
#include "app/comandos/registro.hpp"
#include "dominio/calendario.hpp"
#include "integracoes/configuracao.hpp"
#include "testes/apoio/aplicacao_teste.hpp"
#include "testes/apoio/estado_teste.hpp"
#include "testes/apoio/servidor_https_falso.hpp"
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

// An office with one client (CNPJ cnpj_de_teste(5), in SP) holding a saved certificate, and a
// fake distribution service that requires the client's certificate and answers the scripted
// replies in order (the last one again once the script runs out).
struct CapturaComServico {
    EscritorioCaptura e;
    ServidorHttpsFalso servidor;
    integracoes::ConfiguracaoServicos servicos = integracoes::configuracao_compilada();
    std::string cnpj;
    std::int64_t id = 0;
    std::int64_t agora = 0;

    std::mutex mutex;
    std::vector<RespostaFalsa> roteiro;
    std::size_t proxima = 0;

    CapturaComServico();

    // The client's certificate file (PKCS#12, password "senha") as Base64, valid until `ate`
    // (a year on when none). The issuing authority is one for the whole process.
    static std::string arquivo(const std::string& cnpj,
                               std::optional<dominio::Data> ate = std::nullopt);

    // The script: one 200 reply per body.
    void responder(std::vector<std::string> corpos);

    Resultado<app::ResultadoCaptura> executar();

    // The NSU each request asked for, in order.
    std::vector<std::string> nsus_pedidos();

    // ult_nsu max_nsu proxima_consulta ultimo_cstat ultimo_motivo notas_importadas
    std::string linha_captura();
};

}  // namespace quorvel::testes
