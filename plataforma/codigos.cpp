/*
 * Signs the account in with a one-time code: one call has the platform send it, a later one trades
 * it for a session that lands in the database and the client's slot. Asking and confirming both
 * normalise the number before waiting for trava_pedidos, so a mistyped one costs no turn. The
 * request gives its turn back once the reply is read, while the confirmation keeps it through
 * verification and storage, so no renewal can slip in between and overwrite the new session.
 */
#include "plataforma/codigos.hpp"

#include <nlohmann/json.hpp>

#include "dominio/documento.hpp"
#include "plataforma/celular.hpp"
#include "plataforma/sessao.hpp"

namespace quorvel::plataforma {

namespace {

constexpr std::string_view kCaminhoPedido = "/auth/v1/otp";
constexpr std::string_view kCaminhoVerificacao = "/auth/v1/verify";

}  // namespace

Resultado<void> pedir_codigo_plataforma(ClientePlataforma& cliente, std::string_view celular,
                                        const std::optional<std::string>& captcha) {
    if (cliente.demonstracao()) return falha(std::string(kTextoDemonstracaoSemConta));
    auto numero = normalizar_celular(celular);
    if (!numero) return falha(std::string(kTextoCelularInvalido));

    nlohmann::json corpo = {{"phone", *numero}, {"create_user", true}};
    if (captcha) corpo["gotrue_meta_security"] = {{"captcha_token", *captcha}};
    auto lido = [&] {
        auto vez = cliente.trava_pedidos().esperar_vez();
        return pedir_json(cliente, kCaminhoPedido, corpo);
    }();
    if (lido) return {};
    const ErroPlataforma& e = lido.erro();
    // 429 is tested before the 400 to 599 range that contains it; in the other order a throttled
    // user would be told to check the number.
    if (e.tipo == ErroPlataforma::Tipo::Servidor && e.status == 429)
        return falha(std::string(kTextoMuitosPedidos));
    if (e.tipo == ErroPlataforma::Tipo::Servidor && e.status >= 400 && e.status <= 599)
        return falha(std::string(kTextoCodigoNaoEnviado));
    return falha(exibir_erro_plataforma(e));
}

Resultado<Sessao, FalhaVerificacao> verificar_codigo_plataforma(const ClientePlataforma& cliente,
                                                                std::string_view celular,
                                                                std::string_view codigo) {
    ErroPlataforma invalido;
    invalido.tipo = ErroPlataforma::Tipo::CodigoInvalido;
    const std::string digitos = dominio::somente_digitos(codigo);
    // A code that does not leave six digits ends here without a request, so status stays empty.
    if (digitos.size() != 6) return falha_de(FalhaVerificacao{invalido, std::nullopt});

    const nlohmann::json corpo = {{"type", "sms"}, {"phone", celular}, {"token", digitos}};
    auto auth = pedir_auth(cliente, kCaminhoVerificacao, corpo);
    if (!auth) {
        const ErroPlataforma& e = auth.erro();
        // A 4xx becomes CodigoInvalido but keeps its number in status; a 503 passes on as the
        // platform's own error, without one.
        if (e.tipo == ErroPlataforma::Tipo::Servidor && e.status >= 400 && e.status <= 499)
            return falha_de(FalhaVerificacao{invalido, e.status});
        return falha_de(FalhaVerificacao{e, std::nullopt});
    }
    // No earlier session is passed, so a previous account's mobile or label cannot carry over.
    return sessao_da_resposta(*auth, std::nullopt, agora_unix(cliente));
}

Resultado<void> confirmar_codigo_plataforma(ClientePlataforma& cliente, dados::Banco& banco,
                                            std::string_view celular, std::string_view codigo) {
    if (cliente.demonstracao()) return falha(std::string(kTextoDemonstracaoSemConta));
    auto numero = normalizar_celular(celular);
    if (!numero) return falha(std::string(kTextoCelularInvalido));

    auto vez = cliente.trava_pedidos().esperar_vez();
    auto sessao = verificar_codigo_plataforma(cliente, *numero, codigo);
    if (!sessao) return falha(exibir_erro_plataforma(sessao.erro().erro));
    return gravar_sessao(cliente, banco, *sessao);
}

}  // namespace quorvel::plataforma
