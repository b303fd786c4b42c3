/*
 * Keeps the account session usable across restarts and renewals. At set-up preparar_conta fills
 * the client's slot from the database; afterwards sessao_plataforma_valida works on a copy of that
 * slot, renews it when due and writes the result back through gravar_sessao, the same path a fresh
 * sign-in takes. The callers that need a live session take trava_pedidos first and hold it until
 * they are done, because sessao_plataforma_valida does not lock. Failures of the platform, the
 * vault and the database all leave here as finished sentences.
 */
#include "plataforma/sessao.hpp"

#include <limits>

#include <nlohmann/json.hpp>

#include "cofre/cofre.hpp"
#include "dados/chave_valor.hpp"
#include "dominio/json.hpp"
#include "dominio/uuid.hpp"
#include "plataforma/celular.hpp"

namespace quorvel::plataforma {

namespace {

using Json = nlohmann::json;

// Lifetime in seconds assumed when a reply carries neither expires_at nor expires_in.
constexpr std::int64_t kValidadePadrao = 3600;
constexpr std::string_view kCaminhoRenovacao = "/auth/v1/token?grant_type=refresh_token";
constexpr std::string_view kCaminhoFuncoes = "/functions/v1/";

// The span borrows the text's memory, so the string must outlive every use of it.
std::span<const std::uint8_t> bytes_de(std::string_view texto) {
    return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

std::string texto_de(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The stored session, none when there is none or it does not open or read here.
std::optional<Sessao> sessao_guardada(dados::Banco& banco) {
    auto guardada = dados::ler_chave_valor(banco, kChaveSessao);
    // A failed read, a missing key and an empty value all count as no session, so the set-up goes
    // on and the user signs in again.
    if (!guardada || !*guardada || (*guardada)->empty()) return std::nullopt;
    auto aberta = cofre::abrir_do_cofre(**guardada);
    if (!aberta) return std::nullopt;
    return ler_sessao(texto_de(*aberta));
}

// This installation's identifier: the stored one, else a new UUIDv7 kept for good.
Resultado<std::string> identificador_da_instalacao(const ClientePlataforma& cliente,
                                                   dados::Banco& banco) {
    // The new UUID is only a candidate: the value criar_chave_valor hands back is the one used,
    // which is how an identifier from an earlier start wins over it.
    const std::string novo = dominio::texto_uuid(dominio::novo_uuid_v7(cliente.relogio()));
    auto guardado = dados::criar_chave_valor(banco, kChaveDispositivo, bytes_de(novo));
    if (!guardado) return falha(guardado.erro().texto());
    return texto_de(*guardado);
}

// a + b, held at the ends of the 64-bit range instead of overflowing.
std::int64_t somar_saturado(std::int64_t a, std::int64_t b) {
    std::int64_t soma = 0;
    if (!__builtin_add_overflow(a, b, &soma)) return soma;
    // A sum overflows only when both operands have the same sign, so the sign of b tells which end
    // was passed: the maximum plus 3600 gives the maximum.
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

Sessao sessao_da_resposta(const RespostaAuth& resposta, const std::optional<Sessao>& anterior,
                          std::int64_t agora) {
    Sessao s;
    s.access = resposta.access_token;
    s.refresh = resposta.refresh_token;
    // An absolute expiry wins over a relative one. Without it, a reply read at 1000 with
    // expires_in 600 expires at 1600, and one with neither field at 4600.
    if (resposta.expires_at)
        s.expira_em = *resposta.expires_at;
    else
        s.expira_em = somar_saturado(agora, resposta.expires_in.value_or(kValidadePadrao));
    if (resposta.user && resposta.user->phone)
        s.celular = normalizar_celular(*resposta.user->phone);
    // Also covers a phone in the reply that does not normalise. The label below follows the
    // mobile, so an e-mail is used only when neither the reply nor the earlier session gives a
    // mobile.
    if (!s.celular && anterior) s.celular = anterior->celular;
    if (s.celular)
        s.conta = formatar_celular(*s.celular);
    else if (resposta.user && resposta.user->email)
        s.conta = *resposta.user->email;
    else if (anterior)
        s.conta = anterior->conta;
    return s;
}

std::string serializar_sessao(const Sessao& sessao) {
    // ordered_json keeps the order of insertion; the plain json type would sort the members by
    // name.
    nlohmann::ordered_json j;
    j["access"] = sessao.access;
    j["refresh"] = sessao.refresh;
    j["expira_em"] = sessao.expira_em;
    j["conta"] = sessao.conta;
    // Written as null rather than left out, because ler_sessao rejects a text without this member.
    j["celular"] = sessao.celular ? nlohmann::ordered_json(*sessao.celular) : nullptr;
    return dominio::json_compacto(j);
}

std::optional<Sessao> ler_sessao(std::string_view texto) {
    auto lido = dominio::ler_json_estrito(texto);
    if (!lido || !lido->is_object()) return std::nullopt;
    const Json& j = *lido;
    auto texto_de_membro = [&](const char* nome) -> std::optional<std::string> {
        auto it = j.find(nome);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto access = texto_de_membro("access");
    auto refresh = texto_de_membro("refresh");
    auto conta = texto_de_membro("conta");
    auto expira = j.find("expira_em");
    auto celular = j.find("celular");
    // One missing or mistyped member rejects the whole text, so a partly filled session never gets
    // out. An expiry written as 1000.0 is refused too, being no integer.
    if (!access || !refresh || !conta || expira == j.end() || !expira->is_number_integer() ||
        celular == j.end() || !(celular->is_null() || celular->is_string()))
        return std::nullopt;
    Sessao s{*access, *refresh, expira->get<std::int64_t>(), *conta, std::nullopt};
    if (celular->is_string()) s.celular = celular->get<std::string>();
    return s;
}

Resultado<void> preparar_conta(ClientePlataforma& cliente, std::shared_ptr<dados::Banco> banco) {
    // Without a database this also succeeds, leaving the client with no session and no identifier.
    if (cliente.demonstracao() || !banco) return {};
    cliente.definir_banco(banco);
    cliente.trocar_sessao(sessao_guardada(*banco));
    // Runs after the session is in place: if it fails, the session stays loaded while the
    // identifier stays empty, which dispositivo_plataforma reports.
    auto id = identificador_da_instalacao(cliente, *banco);
    if (!id) return id.falha();
    cliente.definir_dispositivo(std::move(*id));
    return {};
}

Resultado<void> gravar_sessao(ClientePlataforma& cliente, dados::Banco& banco,
                              const Sessao& sessao) {
    // The serialized text is a temporary that lives until this full expression ends, long enough
    // for the borrowed bytes. A failure here or in the write below returns with the earlier
    // session still in the slot.
    auto protegida = cofre::guardar_no_cofre(bytes_de(serializar_sessao(sessao)));
    if (!protegida) return falha(protegida.erro().texto());
    if (auto gravada = dados::gravar_chave_valor(banco, kChaveSessao, *protegida); !gravada)
        return falha(gravada.erro().texto());
    cliente.trocar_sessao(sessao);
    return {};
}

Resultado<Sessao> sessao_plataforma_valida(ClientePlataforma& cliente) {
    if (cliente.demonstracao()) return falha(std::string(kTextoDemonstracaoSemConta));
    auto atual = cliente.sessao();
    if (!atual) return falha(std::string(kTextoSemSessao));
    // In 128 bits: any stored expiry, however far in the past or future, compares soundly.
    if (static_cast<__int128>(atual->expira_em) - agora_unix(cliente) > kMargemRenovacao)
        return *atual;

    // Reached with 60 seconds or less left: at 1000 an expiry of 1060 is renewed, while 1061 was
    // returned above without a request.
    auto auth = pedir_auth(cliente, kCaminhoRenovacao, Json{{"refresh_token", atual->refresh}});
    if (!auth) {
        const ErroPlataforma& e = auth.erro();
        // A 4xx means the platform refused the renewal, so the user is asked to sign in again.
        // Other failures keep their own sentence, and the slot keeps the old refresh token for a
        // later attempt.
        if (e.tipo == ErroPlataforma::Tipo::Servidor && e.status >= 400 && e.status <= 499)
            return falha(std::string(kTextoEntreDeNovo));
        return falha(exibir_erro_plataforma(e));
    }
    Sessao nova = sessao_da_resposta(*auth, atual, agora_unix(cliente));
    if (nova == *atual) return nova;
    auto banco = cliente.banco();
    if (!banco) return falha(std::string(kTextoSemSessao));
    // A renewed session that could not be stored is not handed out; the caller gets the failure
    // instead.
    if (auto gravada = gravar_sessao(cliente, *banco, nova); !gravada) return gravada.falha();
    return nova;
}

Resultado<std::string> dispositivo_plataforma(ClientePlataforma& cliente) {
    if (cliente.demonstracao()) return falha(std::string(kTextoDemonstracaoSemConta));
    auto vez = cliente.trava_pedidos().esperar_vez();
    // Only success matters here, yet this may send a renewal, hence the turn taken above.
    if (auto sessao = sessao_plataforma_valida(cliente); !sessao) return sessao.falha();
    std::string id = cliente.dispositivo();
    if (id.empty()) return falha(std::string(kTextoSemDispositivo));
    return id;
}

std::optional<std::string> celular_da_conta(const ClientePlataforma& cliente) {
    // Reads the slot without waiting for a turn or checking the expiry, so it answers even while
    // another exchange is running.
    auto sessao = cliente.sessao();
    if (!sessao) return std::nullopt;
    return sessao->celular;
}

Resultado<nlohmann::json> chamar_funcao_plataforma(ClientePlataforma& cliente,
                                                   std::string_view nome,
                                                   const nlohmann::json& corpo) {
    if (cliente.demonstracao()) return falha(std::string(kTextoDemonstracaoSemConta));
    // Held from the session check to the reply, so no other task can renew the session while its
    // token is in use; a slow function therefore delays every later exchange.
    auto vez = cliente.trava_pedidos().esperar_vez();
    auto sessao = sessao_plataforma_valida(cliente);
    if (!sessao) return sessao.falha();
    auto lido = pedir_json(cliente, std::string(kCaminhoFuncoes) + std::string(nome), corpo,
                           sessao->access);
    if (!lido) return falha(exibir_erro_plataforma(lido.erro()));
    return std::move(*lido);
}

}  // namespace quorvel::plataforma
