/*
 * Sends POST requests to the platform and turns each reply into a value or an ErroPlataforma.
 * pedir_json and pedir_auth call postar, hand its failure back unchanged and pass a reply on to
 * ler_resposta_plataforma, which tests the status before the body; ler_resposta_auth builds on
 * that and checks the members. The client also holds the session, the device id and the database,
 * read and replaced under one mutex, while the configuration comes from the constructor and is
 * read without it.
 */
#include "plataforma/cliente.hpp"

#include <nlohmann/json.hpp>

#include "dominio/json.hpp"
#include "dominio/texto.hpp"

namespace quorvel::plataforma {

namespace {

using Json = nlohmann::json;

constexpr std::size_t kLimiteMensagem = 300;
constexpr std::size_t kLimiteUrlArmazenamento = 4096;
constexpr std::string_view kPrefixoArmazenamento = "/storage/v1/object/";
// Replies are small JSON documents; anything larger is not one.
constexpr std::size_t kLimiteResposta = 1'048'576;

ErroPlataforma erro_de(ErroPlataforma::Tipo tipo) {
    ErroPlataforma e;
    e.tipo = tipo;
    return e;
}

bool sucesso(std::uint16_t status) {
    return status >= 200 && status <= 299;
}

// The body of a 2xx reply as JSON; none when it is not exactly one JSON value.
std::optional<Json> corpo_json(const integracoes::RespostaHttp& resposta) {
    auto lido = dominio::ler_json_estrito(resposta.corpo);
    if (!lido) return std::nullopt;
    return std::move(*lido);
}

// The platform's error body of a reply outside 2xx; members of the wrong kind count as absent.
ErroPlataforma erro_servidor(const integracoes::RespostaHttp& resposta) {
    std::string erro;
    std::string mensagem;
    // A body past the cap was not read: the status alone decides.
    if (auto lido = resposta.corpo_excessivo ? std::nullopt : corpo_json(resposta);
        lido && lido->is_object()) {
        if (auto it = lido->find("erro"); it != lido->end() && it->is_string())
            erro = it->get<std::string>();
        if (auto it = lido->find("mensagem"); it != lido->end() && it->is_string())
            mensagem = dominio::primeiros_caracteres(it->get<std::string>(), kLimiteMensagem);
    }
    // The default also replaces a message that is present but empty, since exibir_erro_plataforma
    // shows this text as it is.
    if (mensagem.empty()) mensagem = kTextoRecusaPadrao;
    return ErroPlataforma::servidor(std::move(erro), std::move(mensagem), resposta.status);
}

// A required text member; clears `valido` when missing or of another kind.
std::string texto_exigido(const Json& objeto, const char* nome, bool& valido) {
    // valido is cleared and never set back to true, so one flag can pass through several of these
    // readers and be tested once at the end. An empty string is accepted.
    auto it = objeto.find(nome);
    if (it == objeto.end() || !it->is_string()) {
        valido = false;
        return {};
    }
    return it->get<std::string>();
}

// An optional member (absent or null gives none); clears `valido` when of another kind.
std::optional<std::string> texto_opcional(const Json& objeto, const char* nome, bool& valido) {
    auto it = objeto.find(nome);
    if (it == objeto.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) {
        valido = false;
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<std::int64_t> inteiro_opcional(const Json& objeto, const char* nome, bool& valido) {
    auto it = objeto.find(nome);
    if (it == objeto.end() || it->is_null()) return std::nullopt;
    // The JSON library stores a parsed non-negative integer as unsigned, and one past INT64_MAX
    // would turn negative when read as signed: 9223372036854775808 is refused here. A number
    // written with a fraction, such as 3.0, is not an integer and is refused too.
    if (it->is_number_integer() &&
        !(it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t{INT64_MAX}))
        return it->get<std::int64_t>();
    valido = false;
    return std::nullopt;
}

}  // namespace

ErroPlataforma ErroPlataforma::servidor(std::string erro, std::string mensagem,
                                        std::uint16_t status) {
    ErroPlataforma e;
    e.tipo = Tipo::Servidor;
    e.erro = std::move(erro);
    e.mensagem = std::move(mensagem);
    e.status = status;
    return e;
}

std::string exibir_erro_plataforma(const ErroPlataforma& erro) {
    // There is no default case, so a compiler can warn when a new Tipo is left out; a value
    // outside the enumeration reaches the last return.
    switch (erro.tipo) {
        case ErroPlataforma::Tipo::SemConexao:
            return std::string(kTextoSemConexao);
        case ErroPlataforma::Tipo::Servidor:
            return erro.mensagem;
        case ErroPlataforma::Tipo::CodigoInvalido:
            return std::string(kTextoCodigoInvalido);
        case ErroPlataforma::Tipo::RespostaInesperada:
            break;
    }
    return std::string(kTextoRespostaInesperada);
}

ClientePlataforma::ClientePlataforma(const base::Relogio& relogio) : relogio_(relogio) {}

ClientePlataforma::ClientePlataforma(const base::Relogio& relogio,
                                     ConfiguracaoPlataforma configuracao)
    : relogio_(relogio), configuracao_(std::move(configuracao)) {}

std::string ClientePlataforma::base() const {
    // Trailing slashes are removed so that postar can append a path that begins with one.
    return configuracao_ ? sem_barra_final(configuracao_->base) : std::string();
}

std::string ClientePlataforma::chave_api() const {
    return configuracao_ ? configuracao_->chave_api : std::string();
}

integracoes::OpcoesHttp ClientePlataforma::opcoes_http() const {
    integracoes::OpcoesHttp opcoes;
    opcoes.tempo_total = kTempoPedido;
    opcoes.tempo_conexao = kTempoConexao;
    opcoes.somente_https = true;
    // With no redirect followed, a 3xx status falls outside sucesso and is read as a refusal by
    // the platform.
    opcoes.max_redirecionamentos = 0;
    opcoes.limite_corpo = kLimiteResposta;
    opcoes.agente = "Quorvel/1.0.0";
    if (configuracao_) opcoes.ca_extra = configuracao_->ca_extra;
    return opcoes;
}

std::optional<Sessao> ClientePlataforma::sessao() const {
    std::lock_guard lock(mutex_);
    return sessao_;
}

// Replaces the session whole; nullopt leaves none. The lock covers this one exchange, so a caller
// that reads, changes and writes back must keep other writers out itself.
void ClientePlataforma::trocar_sessao(std::optional<Sessao> sessao) {
    std::lock_guard lock(mutex_);
    sessao_ = std::move(sessao);
}

std::string ClientePlataforma::dispositivo() const {
    std::lock_guard lock(mutex_);
    return dispositivo_;
}

void ClientePlataforma::definir_dispositivo(std::string id) {
    std::lock_guard lock(mutex_);
    dispositivo_ = std::move(id);
}

// The returned pointer shares ownership, so the database stays alive for a caller still using it
// after definir_banco puts another in its place.
std::shared_ptr<dados::Banco> ClientePlataforma::banco() const {
    std::lock_guard lock(mutex_);
    return banco_;
}

void ClientePlataforma::definir_banco(std::shared_ptr<dados::Banco> banco) {
    std::lock_guard lock(mutex_);
    banco_ = std::move(banco);
}

Resultado<integracoes::RespostaHttp, ErroPlataforma> ClientePlataforma::postar(
    std::string_view caminho, const nlohmann::json& corpo,
    std::optional<std::string_view> token) const {
    // A client built without a configuration fails here as if offline, before a request is made;
    // past this point configuracao_ can be dereferenced.
    if (!configuracao_) return falha_de(erro_de(ErroPlataforma::Tipo::SemConexao));
    integracoes::PedidoHttp pedido;
    pedido.metodo = "POST";
    pedido.url = base() + std::string(caminho);
    pedido.cabecalhos.emplace_back("apikey", configuracao_->chave_api);
    if (token) pedido.cabecalhos.emplace_back("Authorization", "Bearer " + std::string(*token));
    // A null corpo means a request with no body and no Content-Type; an empty object is still sent
    // as a body.
    if (!corpo.is_null()) {
        pedido.cabecalhos.emplace_back("Content-Type", "application/json");
        // nlohmann::json keeps object members sorted by name.
        pedido.corpo = dominio::json_compacto(corpo);
    }
    auto opcoes = opcoes_http();
    // Lets an error reply past the cap come back with its status; erro_servidor then leaves the
    // body alone and uses the default sentence.
    opcoes.corpo_de_erro_cortado = true;
    // A header that can't be sent (a token with a line break) sends nothing: no connection.
    auto resposta = integracoes::executar_http(pedido, opcoes);
    // A body that did not arrive whole was not read; an error status past the cap still has its
    // status, which decides the sentence; a success past the cap was not read either.
    if (!resposta || (resposta->corpo_excessivo && sucesso(resposta->status)))
        return falha_de(erro_de(ErroPlataforma::Tipo::SemConexao));
    return std::move(*resposta);
}

std::string sem_barra_final(std::string_view texto) {
    while (!texto.empty() && texto.back() == '/')
        texto.remove_suffix(1);
    return std::string(texto);
}

std::int64_t agora_unix(const ClientePlataforma& cliente) {
    return base::agora_unix(cliente.relogio());
}

bool url_armazenamento_valida(std::string_view base, std::string_view url) {
    // The fixed path follows the base directly, so a host that merely begins like the base's does
    // not match. The comparison is exact, letter case included.
    const std::string prefixo = sem_barra_final(base) + std::string(kPrefixoArmazenamento);
    // The limit is in bytes and admits 4096 itself. The prefix alone does not settle the path,
    // since ".." can climb back out of it and some URL readers take a backslash for a slash.
    return url.size() <= kLimiteUrlArmazenamento && url.starts_with(prefixo) &&
           url.find("..") == std::string_view::npos && url.find('@') == std::string_view::npos &&
           url.find('\\') == std::string_view::npos;
}

Resultado<nlohmann::json, ErroPlataforma> ler_resposta_plataforma(
    const integracoes::RespostaHttp& resposta) {
    // The status decides first: outside 2xx, even a body that is not JSON gives a Servidor error,
    // with the default sentence. A 2xx reply with an empty body ends as RespostaInesperada,
    // because empty text is no JSON value.
    if (!sucesso(resposta.status)) return falha_de(erro_servidor(resposta));
    auto lido = corpo_json(resposta);
    if (!lido) return falha_de(erro_de(ErroPlataforma::Tipo::RespostaInesperada));
    return std::move(*lido);
}

Resultado<RespostaAuth, ErroPlataforma> ler_resposta_auth(
    const integracoes::RespostaHttp& resposta) {
    auto lido = ler_resposta_plataforma(resposta);
    if (!lido) return lido.falha();
    const auto inesperada = falha_de(erro_de(ErroPlataforma::Tipo::RespostaInesperada));
    const Json& r = *lido;
    if (!r.is_object()) return inesperada;

    bool valido = true;
    RespostaAuth auth;
    auth.access_token = texto_exigido(r, "access_token", valido);
    auth.refresh_token = texto_exigido(r, "refresh_token", valido);
    // Either expiry may be absent, so callers have to cope with none for both; one of the wrong
    // kind refuses the whole reply.
    auth.expires_at = inteiro_opcional(r, "expires_at", valido);
    auth.expires_in = inteiro_opcional(r, "expires_in", valido);
    // An absent or null user leaves auth.user as none, while an empty object gives a user whose
    // email and phone are both none.
    if (auto it = r.find("user"); it != r.end() && !it->is_null()) {
        if (!it->is_object()) return inesperada;
        RespostaAuth::Usuario usuario;
        usuario.email = texto_opcional(*it, "email", valido);
        usuario.phone = texto_opcional(*it, "phone", valido);
        auth.user = std::move(usuario);
    }
    if (!valido) return inesperada;
    return auth;
}

Resultado<nlohmann::json, ErroPlataforma> pedir_json(const ClientePlataforma& cliente,
                                                     std::string_view caminho,
                                                     const nlohmann::json& corpo,
                                                     std::optional<std::string_view> token) {
    auto resposta = cliente.postar(caminho, corpo, token);
    if (!resposta) return resposta.falha();
    return ler_resposta_plataforma(*resposta);
}

// Takes no token from its caller, unlike pedir_json, and expects a session in the reply: a 2xx
// body without access_token or refresh_token is RespostaInesperada.
Resultado<RespostaAuth, ErroPlataforma> pedir_auth(const ClientePlataforma& cliente,
                                                   std::string_view caminho,
                                                   const nlohmann::json& corpo) {
    auto resposta = cliente.postar(caminho, corpo);
    if (!resposta) return resposta.falha();
    return ler_resposta_auth(*resposta);
}

}  // namespace quorvel::plataforma
