// For tests that drive the program against a fake platform: the environment that points a
// started program at it (data folder, address, key, trust anchor, demonstration off), and an
// account session stored in a data folder before the start, valid for an hour, protected with
// the vault key of XDG_CONFIG_HOME as the program will read it; the fake platform's check of a
// sign-in code, and the driver's human check answered at once. Not shared by threads.
#pragma once

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "dados/banco.hpp"
#include "plataforma/sessao.hpp"
#include "testes/apoio/driver.hpp"
#include "testes/apoio/servidor_https_falso.hpp"

namespace quorvel::testes {

inline std::vector<std::string> ambiente_da_plataforma(const std::filesystem::path& pasta_dados,
                                                       const ServidorHttpsFalso& servidor) {
    return ambiente_com({{"KX_QV_PASTA_DADOS", pasta_dados.string()},
                         {"KX_QV_DEMO", std::nullopt},
                         {"KX_QV_URL_PLATAFORMA", servidor.endereco()},
                         {"KX_QV_CHAVE_PLATAFORMA", "chave-de-teste"},
                         {"KX_QV_CA_EXTRA", servidor.caminho_ca()}});
}

// Stores the session (access token "tok") in the office database of `pasta_dados`; gives this
// installation's identifier. Throws std::runtime_error when it can't.
inline std::string gravar_sessao_na_pasta(const std::filesystem::path& pasta_dados,
                                          const std::string& endereco) {
    base::RelogioFalso relogio;
    relogio.definir_utc(std::chrono::system_clock::now());
    auto banco = dados::abrir_banco(pasta_dados / "loja.db", relogio).valor();
    plataforma::ClientePlataforma cliente(relogio, {endereco, "k", ""});
    if (!plataforma::preparar_conta(cliente, banco).ok() ||
        !plataforma::gravar_sessao(
             cliente, *banco,
             {"tok", "ref", base::agora_unix(relogio) + 3600, "", "+5511987654321"})
             .ok())
        throw std::runtime_error("a sessão da conta não foi gravada");
    return cliente.dispositivo();
}

// The platform's answer to a sign-in code (/auth/v1/verify): 123456 is right and signs in the
// account of +5511987654321 for an hour (access token "acesso-novo"); any other is refused (400).
inline RespostaFalsa verificar_codigo_falso(const PedidoRecebido& pedido) {
    if (nlohmann::json::parse(pedido.corpo)["token"] != "123456")
        return RespostaFalsa::json(400, R"({"error":"otp_expired"})");
    return RespostaFalsa::json(
        200, R"({"access_token":"acesso-novo","refresh_token":"r2","expires_in":3600,)"
             R"("user":{"phone":"5511987654321"}})");
}

// The environment with the driver's human-check window handing over `token` at once.
inline std::vector<std::string> com_confirmacao_humana(std::vector<std::string> ambiente,
                                                       const std::string& token = "tok-driver") {
    ambiente.push_back("KX_QV_TOKEN_CONFIRMACAO=" + token);
    return ambiente;
}

}  // namespace quorvel::testes
