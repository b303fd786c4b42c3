/*
 * Lets an active owner set a new password without logging in, by typing a six-digit code requested
 * for the account's mobile. The screen first asks for the situation, then requests a code, then
 * confirms it together with a login and the new password; all three pass verificar_recuperacao.
 * Wrong codes are counted in one key-value entry shared by all owners, and reaching the limit
 * blocks both requesting and confirming until the window has passed. Confirming runs one at a
 * time, because it counts the attempt before asking the platform and takes it back if the code was
 * not what failed.
 */
#include "app/comandos/recuperacao.hpp"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/captcha.hpp"
#include "dados/chave_valor.hpp"
#include "dados/usuarios.hpp"
#include "dominio/credenciais.hpp"
#include "dominio/documento.hpp"
#include "dominio/permissoes.hpp"
#include "dominio/texto.hpp"
#include "plataforma/celular.hpp"
#include "plataforma/codigos.hpp"
#include "plataforma/sessao.hpp"

namespace quorvel::app {

namespace {

using nlohmann::ordered_json;

constexpr std::string_view kFormatoFaleComSuporte =
    "Fale com o suporte da Telmaris pelo WhatsApp {}.";
// Audit actor for the steps taken before anyone has proved who they are. The completed reset is
// recorded under the owner's own login instead.
constexpr std::string_view kAtorSemLogin = "sem-login";

struct Socio {
    std::int64_t id = 0;
    std::string login;
    std::string nome;
};

std::string fale_com_suporte(const Aplicacao& app) {
    // As people read it, like the support card beside it: "(11) 94002-8922".
    return fmt::format(fmt::runtime(kFormatoFaleComSuporte),
                       plataforma::formatar_celular(app.servicos.numero_suporte));
}

// The pre-check of the three commands: the account's mobile as stored, or why not here.
Resultado<std::string> verificar_recuperacao(const Aplicacao& app, Estado& estado) {
    // The order decides which reason is shown when several apply: demonstration first, then
    // station, and only then is the account's mobile looked up.
    if (estado.demonstracao) return falha(std::string(kTextoRecuperacaoDemonstracao));
    if (papel_atual(*estado.estado_rede) == PapelRede::caixa)
        return falha(std::string(kTextoRecuperacaoNaEstacao));
    auto celular = plataforma::celular_da_conta(*estado.plataforma);
    if (!celular) return falha(std::string(kTextoSemContaComCelular) + fale_com_suporte(app));
    return *celular;
}

// The active users whose profile is `dono`, in the user list's order.
Resultado<std::vector<Socio>> listar_socios_ativos(dados::Banco& banco) {
    auto usuarios = dados::listar_usuarios(banco);
    if (!usuarios) return falha(usuarios.erro().texto());
    std::vector<Socio> socios;
    // Both conditions are needed: an inactive owner is left out of the list shown and so cannot be
    // chosen when confirming either.
    for (const auto& u : *usuarios)
        if (u.ativo && dominio::perfil_do_nome(u.perfil) == dominio::Perfil::dono)
            socios.push_back({u.id, u.login, u.nome});
    return socios;
}

std::uint64_t agora(const Estado& estado) {
    return static_cast<std::uint64_t>(plataforma::agora_unix(*estado.plataforma));
}

bool travada_agora(Estado& estado) {
    return recuperacao_travada(ler_erros_recuperacao(*estado.banco), agora(estado));
}

// One more wrong code counted (a new series once the last one's window has passed); the value
// written, for the undo.
ErrosRecuperacao contar_erro(Estado& estado) {
    // Reads, adds and writes in separate steps, so the caller must hold vez_da_recuperacao or two
    // attempts could count as one.
    const auto atual = ler_erros_recuperacao(*estado.banco);
    const std::uint64_t t = agora(estado);
    ErrosRecuperacao novo{1, t};
    // The first time is kept, so the window does not slide with each error: {3, 1000} at 1010
    // becomes {4, 1000}. Once the window has passed, the series restarts as {1, t}. Testing t <=
    // primeiro first avoids the unsigned subtraction wrapping round when the clock was set back.
    if (atual && (t <= atual->primeiro || t - atual->primeiro <= kJanelaCodigosErrados))
        novo = {atual->quantidade + 1, atual->primeiro};
    (void)gravar_erros_recuperacao(*estado.banco, novo);
    return novo;
}

// Takes back exactly what contar_erro wrote: {4, 1000} becomes {3, 1000}, and {1, t} clears the
// counter. It is correct only while the same turn is held, since it does not read the stored value
// again.
void desfazer_erro(Estado& estado, const ErrosRecuperacao& contado) {
    std::optional<ErrosRecuperacao> antes;
    if (contado.quantidade > 1) antes = ErrosRecuperacao{contado.quantidade - 1, contado.primeiro};
    (void)gravar_erros_recuperacao(*estado.banco, antes);
}

// Tells a refused code from trouble on the way. A 400 or 422 counts as a refusal; 429 (too many
// requests), a 500 or no status at all says nothing about the code, so the attempt is taken back.
bool recusa_do_codigo(const plataforma::FalhaVerificacao& f) {
    return f.status && *f.status >= 400 && *f.status <= 499 && *f.status != 429;
}

// Accepts one leading plus sign, which from_chars would not. The first character must then be a
// digit, which rules out "", "-5" and "+-5"; the whole text must be consumed, so "12x" fails, and
// a number too large for the type fails too.
bool ler_numero(std::string_view texto, auto& valor) {
    if (texto.starts_with('+')) texto.remove_prefix(1);
    if (texto.empty() || texto.front() < '0' || texto.front() > '9') return false;
    auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
    return erro == std::errc() && fim == texto.data() + texto.size();
}

}  // namespace

std::string texto_erros_recuperacao(const ErrosRecuperacao& erros) {
    return std::to_string(erros.quantidade) + ";" + std::to_string(erros.primeiro);
}

// Reverses texto_erros_recuperacao: "3;1000" gives {3, 1000}. The split is at the first semicolon,
// so "3;1000;5" fails on its second part.
std::optional<ErrosRecuperacao> ler_texto_erros_recuperacao(std::string_view texto) {
    const auto separador = texto.find(';');
    if (separador == std::string_view::npos) return std::nullopt;
    ErrosRecuperacao erros;
    if (!ler_numero(texto.substr(0, separador), erros.quantidade) ||
        !ler_numero(texto.substr(separador + 1), erros.primeiro))
        return std::nullopt;
    return erros;
}

// Blocked from the limit onwards, while the window counted from the first error is open. The end
// is inclusive, as in contar_erro, so a series cannot restart while it still blocks. A clock
// behind the first error counts as no time passed.
bool recuperacao_travada(const std::optional<ErrosRecuperacao>& erros, std::uint64_t agora) {
    if (!erros || erros->quantidade < kLimiteCodigosErrados) return false;
    const std::uint64_t passado = agora > erros->primeiro ? agora - erros->primeiro : 0;
    return passado <= kJanelaCodigosErrados;
}

std::optional<ErrosRecuperacao> ler_erros_recuperacao(dados::Banco& banco) {
    auto lido = dados::ler_chave_valor(banco, kChaveErrosRecuperacao);
    if (!lido || !*lido) return std::nullopt;
    const auto& bytes = **lido;
    return ler_texto_erros_recuperacao(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Resultado<void> gravar_erros_recuperacao(dados::Banco& banco,
                                         const std::optional<ErrosRecuperacao>& erros) {
    // An empty value reads as no counter: the table keeps no deletes of its own.
    const std::string texto = erros ? texto_erros_recuperacao(*erros) : std::string();
    auto gravado = dados::gravar_chave_valor(
        banco, kChaveErrosRecuperacao,
        std::span(reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()));
    if (!gravado) return falha(gravado.erro().texto());
    return {};
}

// Shows only the area code, the first digit and the last four: "5511987654321" becomes "(11)
// 9****-4321". The country code is cut only at 13 digits, so an 11-digit number from area 55 stays
// whole. Any other length gives a fully starred text.
std::string mascarar_celular(std::string_view celular) {
    std::string d = dominio::somente_digitos(celular);
    if (d.size() == 13 && d.starts_with("55")) d.erase(0, 2);
    if (d.size() != 11) return "(**) *****-****";
    return "(" + d.substr(0, 2) + ") " + d.substr(2, 1) + "****-" + d.substr(7, 4);
}

RespostaComando senha_recuperar_situacao(Aplicacao& app, Estado& estado,
                                         const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto socios = listar_socios_ativos(*estado.banco);
    if (!socios) return socios.falha();

    // Starts as the unavailable answer with every key present, so the early returns only fill in
    // the reason. Unavailability is thus a normal answer, while a failed user list is an error.
    ordered_json resposta;
    resposta["disponivel"] = false;
    resposta["motivo"] = nullptr;
    resposta["celular"] = nullptr;
    resposta["donos"] = ordered_json::array();
    auto celular = verificar_recuperacao(app, estado);
    if (!celular) {
        resposta["motivo"] = celular.erro();
        return resposta;
    }
    if (socios->empty()) {
        resposta["motivo"] = std::string(kTextoSemSocioAtivo) + fale_com_suporte(app);
        return resposta;
    }
    resposta["disponivel"] = true;
    resposta["celular"] = mascarar_celular(*celular);
    for (const Socio& s : *socios)
        resposta["donos"].push_back({{"login", s.login}, {"nome", s.nome}});
    return resposta;
}

RespostaComando senha_recuperar_pedir(Aplicacao& app, Estado& estado,
                                      const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto celular = verificar_recuperacao(app, estado);
    if (!celular) return celular.falha();
    // Checked before the human check, so nobody solves it only to be turned away.
    if (travada_agora(estado)) return falha(std::string(kTextoMuitosCodigosErrados));

    auto token = confirmar_humano(app);
    if (!token) return token.falha();
    if (auto pedido = plataforma::pedir_codigo_plataforma(*estado.plataforma, *celular, *token);
        !pedido)
        return pedido.falha();
    const std::string mascarado = mascarar_celular(*celular);
    (void)auditar(estado, kAtorSemLogin, "senha_dono_codigo_pedido", {{"celular", mascarado}});
    return ordered_json(mascarado);
}

RespostaComando senha_recuperar_confirmar(Aplicacao& app, Estado& estado,
                                          const Argumentos& argumentos) {
    auto lidos =
        argumentos.ler(obrigatorio("codigo", ler_texto()), obrigatorio("login", ler_texto()),
                       obrigatorio("senha", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [codigo_digitado, login_digitado, senha] = *lidos;

    auto celular = verificar_recuperacao(app, estado);
    if (!celular) return celular.falha();
    // Held until the command returns, so that checking the block, counting and undoing form one
    // step. It must be taken before the check below, or several waiting attempts could all see the
    // old count.
    auto vez = estado.vez_da_recuperacao.esperar_vez();
    if (travada_agora(estado)) return falha(std::string(kTextoMuitosCodigosErrados));

    // Dropping everything but digits lets a code typed as "123 456" through. Refusals from here to
    // the password check come before contar_erro and cost no attempt.
    const std::string codigo = dominio::somente_digitos(codigo_digitado);
    if (codigo.size() != 6) return falha(std::string(kTextoDigiteSeisNumeros));
    const std::string login = dominio::minusculas(dominio::aparar(login_digitado));
    auto socios = listar_socios_ativos(*estado.banco);
    if (!socios) return socios.falha();
    const Socio* socio = nullptr;
    for (const Socio& s : *socios)
        if (dominio::minusculas(s.login) == login) socio = &s;
    if (!socio) return falha(std::string(kTextoEscolhaSocio));
    // The owner is passed as both sides of the check: the one changing and the one changed are the
    // same person. Checking the password now avoids spending the code on one that would be
    // refused.
    const dominio::UsuarioTroca dono{socio->login, dominio::Perfil::dono};
    if (auto valida = dominio::validar_troca_senha(dono, dono, senha); !valida)
        return falha(valida.erro().texto());

    // From here the attempt counts, until the platform's answer says otherwise.
    const ErrosRecuperacao contado = contar_erro(estado);
    auto normalizado = plataforma::normalizar_celular(*celular);
    if (!normalizado) {
        desfazer_erro(estado, contado);
        return falha(std::string(plataforma::kTextoCelularInvalido));
    }
    // The platform's lock is held only around the check and the storing of its session.
    auto verificado = [&]() -> Resultado<void, plataforma::FalhaVerificacao> {
        auto pedidos = estado.plataforma->trava_pedidos().esperar_vez();
        auto sessao =
            plataforma::verificar_codigo_plataforma(*estado.plataforma, *normalizado, codigo);
        if (!sessao) return sessao.falha();
        // A session that cannot be stored is turned into a failure without a status, so
        // recusa_do_codigo is false and the attempt is taken back: the code itself was accepted.
        if (auto gravada = plataforma::gravar_sessao(*estado.plataforma, *estado.banco, *sessao);
            !gravada) {
            // Its sentence shown as it is.
            return falha_de(plataforma::FalhaVerificacao{
                plataforma::ErroPlataforma::servidor("", gravada.erro(), 0), std::nullopt});
        }
        return {};
    }();
    if (!verificado) {
        if (recusa_do_codigo(verificado.erro())) {
            (void)auditar(estado, kAtorSemLogin, "senha_dono_codigo_recusado",
                          {{"login", socio->login}});
        } else {
            desfazer_erro(estado, contado);
        }
        return falha(plataforma::exibir_erro_plataforma(verificado.erro().erro));
    }

    (void)gravar_erros_recuperacao(*estado.banco, std::nullopt);
    // The counter is cleared just before this, as the code was right; a failure to store the
    // password therefore starts no new series.
    if (auto gravada = dados::gravar_nova_senha(*estado.banco, socio->id, senha); !gravada)
        return falha(gravada.erro().texto());
    // Ends the management session that was open, so it does not outlive the old password.
    if (auto sessao = estado.sessao_gerencia.travar()) **sessao = std::nullopt;
    // The password has already changed at this point, so an audit failure is reported but undoes
    // nothing.
    if (auto auditado = auditar(estado, socio->login, "senha_dono_recuperada",
                                {{"celular", mascarar_celular(*celular)}, {"login", socio->login}});
        !auditado)
        return auditado.falha();
    return ordered_json(nullptr);
}

}  // namespace quorvel::app
