// Test fixture for cloud backup: the command fixture (a signed-in partner over a fresh office
// database) whose platform client talks to a fake platform over HTTPS, with a stored account
// session valid for an hour and the routes of a successful upload and switch scripted; the vault
// keeps its key in the test's folder. One fixture per test; not shared by threads.
#pragma once

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/estado/plataforma_cliente.hpp"
#include "dados/backup.hpp"
#include "plataforma/sessao.hpp"
#include "testes/apoio/comandos_teste.hpp"
#include "testes/apoio/servidor_https_falso.hpp"
#include "testes/apoio/variavel_temporaria.hpp"

namespace quorvel::testes {

class PlataformaTeste : public ComandosTeste {
  protected:
    PlataformaTeste() {
        t.relogio().definir_utc(momento_utc(2026, 12, 17, 15));
        t->plataforma = std::make_shared<app::ClientePlataforma>(
            t.relogio(), plataforma::ConfiguracaoPlataforma{servidor.endereco(), "chave-api",
                                                            servidor.caminho_ca()});
        EXPECT_TRUE(plataforma::preparar_conta(*t->plataforma, t->banco).ok());
        const std::int64_t agora = base::agora_unix(t.relogio());
        EXPECT_TRUE(plataforma::gravar_sessao(*t->plataforma, t.banco(),
                                              {"tok", "ref", agora + 3600, "", std::nullopt})
                        .ok());
        servidor.responder("/functions/v1/backup-ativar", RespostaFalsa::json(200, "{}"));
        servidor.responder("/functions/v1/backup-desativar", RespostaFalsa::json(200, "{}"));
        servidor.responder("/functions/v1/backup-concluir", RespostaFalsa::json(200, "{}"));
        iniciar_com(R"({"backupId":"b1","url":")" + url_envio + R"("})");
        servidor.responder("/storage/v1/object/backups/b1", RespostaFalsa::json(200, ""));
    }

    void iniciar_com(const std::string& corpo, std::uint16_t status = 200) {
        servidor.responder("/functions/v1/backup-iniciar", RespostaFalsa::json(status, corpo));
    }
    std::vector<PedidoRecebido> pedidos_em(const std::string& caminho) {
        std::vector<PedidoRecebido> r;
        for (auto& p : servidor.pedidos())
            if (p.caminho == caminho) r.push_back(p);
        return r;
    }
    nlohmann::json corpo(const PedidoRecebido& p) { return nlohmann::json::parse(p.corpo); }
    dados::ConfigNuvem nuvem() { return dados::ler_config_nuvem(t.banco()).valor(); }
    void ligar() { ASSERT_TRUE(dados::definir_nuvem(t.banco(), true, "1.0", "ana").ok()); }
    std::filesystem::path arquivo_de(std::string conteudo) {
        const auto caminho = t.pasta() / "teste.kxbk";
        std::ofstream(caminho, std::ios::binary) << conteudo;
        return caminho;
    }

    VariavelTemporaria xdg{"XDG_CONFIG_HOME", (t.pasta() / "config").c_str()};
    ServidorHttpsFalso servidor;
    const std::string url_envio = servidor.endereco() + "/storage/v1/object/backups/b1";
};

}  // namespace quorvel::testes
