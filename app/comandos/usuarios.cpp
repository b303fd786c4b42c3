/*
 * Turns the requests about team members, session time and first set-up into calls on the database,
 * through a straight chain of early returns. A handler parses its arguments into typed values,
 * takes the signed-in member from the guard, applies the dominio rules, calls dados and then
 * records the audit entry. A step's result is dereferenced only after its failure has been
 * returned, so the order of the checks also keeps the later lines valid. The two set-up handlers
 * call no guard, and creating the owner ends by opening a session. Besides the database, the state
 * changed directly here is the running time-out, held under its lock.
 */
#include "app/comandos/usuarios.hpp"

#include "app/servicos/auditar.hpp"

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/servicos/autenticacao.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/respostas.hpp"
#include "dados/loja.hpp"
#include "dados/selo.hpp"
#include "dados/usuarios.hpp"
#include "dominio/credenciais.hpp"
#include "dominio/texto.hpp"

namespace quorvel::app {

namespace {

using dominio::ErroUsuario;
using dominio::ListaPermissoes;
using dominio::Perfil;
using dominio::Permissao;
using nlohmann::ordered_json;

// Only names go to the enumeration reader, with no values beside them, so the order of this list
// is the one link the call gives between a name and its Perfil. A new profile has to be added here
// before the readers below can be given its name.
Leitor<Perfil> ler_perfil() {
    std::vector<std::string> nomes;
    for (auto perfil : {Perfil::operador, Perfil::fiscal, Perfil::gerente, Perfil::dono})
        nomes.emplace_back(dominio::nome_do_perfil(perfil));
    return ler_enumeracao<Perfil>(std::move(nomes));
}

// Walks the codes from 0 to kQuantasPermissoes - 1, so the name at position n is that of the
// permission with code n. This relies on the codes having no gaps.
Leitor<ListaPermissoes> ler_permissoes() {
    std::vector<std::string> nomes;
    for (std::size_t codigo = 0; codigo < dominio::kQuantasPermissoes; ++codigo)
        nomes.emplace_back(dominio::nome_da_permissao(static_cast<Permissao>(codigo)));
    return ler_lista(ler_enumeracao<Permissao>(std::move(nomes)));
}

// Keeps two cases apart in the audit detail: no list gives null, meaning the profile's defaults,
// while an empty custom list gives [], meaning no permission was granted.
nlohmann::json serializar_acessos(const std::optional<ListaPermissoes>& lista) {
    if (!lista) return nullptr;
    nlohmann::json nomes = nlohmann::json::array();
    for (Permissao p : *lista)
        nomes.push_back(std::string(dominio::nome_da_permissao(p)));
    return nomes;
}

}  // namespace

Leitor<NovoUsuario> ler_novo_usuario() {
    // Built on the first call and kept for the life of the process. The language makes this
    // initialisation happen once even when several threads arrive together, and callers receive
    // their own copy.
    static const Leitor<NovoUsuario> leitor = ler_registro<NovoUsuario>(
        "NovoUsuario", ChavesDesconhecidas::Ignorar, FormaLista::Recusar,
        {obrigatorio("login", &NovoUsuario::login, ler_texto()),
         obrigatorio("nome", &NovoUsuario::nome, ler_texto()),
         obrigatorio("perfil", &NovoUsuario::perfil, ler_perfil()),
         obrigatorio("senha", &NovoUsuario::senha, ler_texto()),
         opcional("permissoes", &NovoUsuario::permissoes, ler_permissoes())});
    return leitor;
}

Leitor<AlteracaoUsuario> ler_alteracao_usuario() {
    // There is no login or password field here, and unknown keys are ignored, so sending either of
    // them changes nothing. Leaving out `ativo` is refused instead of being read as true, whatever
    // the struct's default says.
    static const Leitor<AlteracaoUsuario> leitor = ler_registro<AlteracaoUsuario>(
        "AlteracaoUsuario", ChavesDesconhecidas::Ignorar, FormaLista::Recusar,
        {obrigatorio("nome", &AlteracaoUsuario::nome, ler_texto()),
         obrigatorio("perfil", &AlteracaoUsuario::perfil, ler_perfil()),
         obrigatorio("ativo", &AlteracaoUsuario::ativo, ler_booleano()),
         opcional("permissoes", &AlteracaoUsuario::permissoes, ler_permissoes())});
    return leitor;
}

RespostaComando sessao_tempo(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::gerenciar_usuarios);
    if (!usuario) return usuario.falha();

    auto minutos = dados::ler_tempo_sessao(*estado.banco);
    if (!minutos) return minutos.falha();
    return ordered_json(*minutos);
}

RespostaComando sessao_definir_tempo(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("minutos", ler_inteiro<std::uint32_t>()));
    if (!lidos) return lidos.falha();
    const auto [minutos] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::configurar_loja);
    if (!usuario) return usuario.falha();
    // The permission alone is not enough: the profile is checked as well, so a member who was
    // granted configurar_loja without being a partner is still refused.
    if (auto socio = exigir_socio(usuario->perfil, kTextoSoSocioTempo); !socio)
        return socio.falha();
    // The value was read as unsigned, so only the upper limit needs a test: 480 passes, 481 is
    // refused.
    if (minutos > dados::kMaximoMinutosSessao)
        return falha_de(dados::ErroDados::invalido(std::string(kTextoFaixaTempoSessao)));

    // Without the office row there is nothing to keep the value in: it would not survive a
    // restart, so nothing is applied either.
    auto gravado = dados::gravar_tempo_sessao(*estado.banco, minutos);
    if (!gravado) return gravado.falha();
    if (!*gravado) return falha(std::string(kTextoEscritorioNaoConfigurado));

    {
        // The inner block releases the lock before the audit writes to the database. Zero becomes
        // an empty optional, which means no time-out, and not a limit of zero seconds; 30 minutes
        // becomes 1800 seconds.
        auto tempo = estado.tempo_sessao.travar();
        if (!tempo) return falha(std::string(kTextoSessaoIndisponivel));
        **tempo = minutos == 0 ? std::nullopt
                               : std::optional(std::chrono::seconds(std::int64_t{minutos} * 60));
    }

    auto auditado =
        auditar(estado, usuario->login, "sessao_tempo", nlohmann::json{{"minutos", minutos}});
    if (!auditado) return auditado.falha();
    return ordered_json(nullptr);
}

RespostaComando usuarios_criar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("usuario", ler_novo_usuario()));
    if (!lidos) return lidos.falha();
    // Refers to the value inside `lidos`, which must therefore stay alive until the end of the
    // handler.
    const NovoUsuario& novo = std::get<0>(*lidos);

    auto ator = exigir_permissao(estado, Permissao::gerenciar_usuarios);
    if (!ator) return ator.falha();

    if (auto pode = dominio::pode_criar(ator->perfil, novo.perfil); !pode) return pode.falha();
    // Without a custom list there is nothing to compare with the creator's own permissions; the
    // profile check above is then the only limit on what the new user receives.
    if (novo.permissoes) {
        if (auto pode = dominio::pode_dar(ator->permissoes, *novo.permissoes); !pode)
            return pode.falha();
    }
    // The limit depends on the new user's profile and not on the creator's.
    if (auto tamanho = dominio::validar_tamanho_senha(novo.perfil, novo.senha); !tamanho)
        return tamanho.falha();
    // The validated value that comes back is what gets stored, audited and answered for, not the
    // text that was typed; the same holds for the name below.
    auto login = dominio::validar_login(novo.login);
    if (!login) return login.falha();
    auto nome = dominio::validar_nome_usuario(novo.nome);
    if (!nome) return nome.falha();
    // Protecting the password comes last among the checks, so a refused request never reaches it.
    // Only the protected form is handed to the insert.
    auto hash = dados::proteger_senha(novo.senha);
    if (!hash) return hash.falha();

    const std::string perfil(dominio::nome_do_perfil(novo.perfil));
    auto id = dados::inserir_usuario(
        *estado.banco,
        {*login, *nome, perfil, *hash, dominio::texto_lista_permissoes(novo.permissoes)});
    if (!id) return id.falha();

    // The detail is built once the insert has given an id, and it leaves out the password and its
    // hash.
    nlohmann::json detalhe;
    detalhe["acessos"] = serializar_acessos(novo.permissoes);
    detalhe["login"] = *login;
    detalhe["perfil"] = perfil;
    detalhe["usuario_id"] = *id;
    if (auto auditado = auditar(estado, ator->login, "usuario_criado", detalhe); !auditado)
        return auditado.falha();
    return ordered_json(*id);
}

RespostaComando usuarios_alterar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("alteracao", ler_alteracao_usuario()));
    if (!lidos) return lidos.falha();
    const auto& [id, alteracao] = *lidos;

    auto ator = exigir_permissao(estado, Permissao::gerenciar_usuarios);
    if (!ator) return ator.falha();

    // Two levels of result: the outer one fails on a data error, the inner one is empty when no
    // user has this id.
    auto alvo = dados::ler_login_perfil(*estado.banco, id);
    if (!alvo) return alvo.falha();
    if (!*alvo) return falha(std::string(kTextoUsuarioNaoEncontrado));
    const dados::LoginPerfil& atual = **alvo;

    // Both the present and the requested profile are passed, so the rule can weigh whom the member
    // touches as well as what that user would become.
    if (auto pode = dominio::pode_alterar(ator->perfil, atual.perfil, alteracao.perfil); !pode)
        return pode.falha();
    // Members may not change their own profile or deactivate themselves, though they may still
    // correct their name. Letter case is ignored, so "Ana" and "ana" count as the same person.
    if (dominio::iguais_sem_caixa_ascii(ator->login, atual.login) &&
        (alteracao.perfil != atual.perfil || !alteracao.ativo))
        return falha(ErroUsuario::mudanca_propria().texto());
    auto nome = dominio::validar_nome_usuario(alteracao.nome);
    if (!nome) return nome.falha();
    if (alteracao.permissoes) {
        if (auto pode = dominio::pode_dar(ator->permissoes, *alteracao.permissoes); !pode)
            return pode.falha();
    }

    const std::string perfil(dominio::nome_do_perfil(alteracao.perfil));
    auto alterado = dados::alterar_usuario(
        *estado.banco, id,
        {*nome, perfil, alteracao.ativo, dominio::texto_lista_permissoes(alteracao.permissoes)});
    if (!alterado) return alterado.falha();

    nlohmann::json detalhe;
    detalhe["acessos"] = serializar_acessos(alteracao.permissoes);
    detalhe["ativo"] = alteracao.ativo;
    detalhe["login"] = atual.login;
    detalhe["perfil"] = perfil;
    // Comes from the record read before the update, so the entry shows both sides of a profile
    // change.
    detalhe["perfil_antes"] = std::string(dominio::nome_do_perfil(atual.perfil));
    detalhe["usuario_id"] = id;
    if (auto auditado = auditar(estado, ator->login, "usuario_alterado", detalhe); !auditado)
        return auditado.falha();
    return ordered_json(nullptr);
}

RespostaComando usuarios_redefinir_senha(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()),
                                obrigatorio("senha", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [id, senha] = *lidos;

    auto ator = exigir_permissao(estado, Permissao::gerenciar_usuarios);
    if (!ator) return ator.falha();

    auto alvo = dados::ler_login_perfil(*estado.banco, id);
    if (!alvo) return alvo.falha();
    if (!*alvo) return falha(std::string(kTextoUsuarioNaoEncontrado));

    // Takes both people, each with login and profile, together with the new password, so one call
    // decides who may reset whom and whether the password is acceptable.
    if (auto pode = dominio::validar_troca_senha({ator->login, ator->perfil},
                                                 {(*alvo)->login, (*alvo)->perfil}, senha);
        !pode)
        return pode.falha();

    // The password goes down as typed: unlike in usuarios_criar, no hash is made here.
    if (auto gravada = dados::gravar_nova_senha(*estado.banco, id, senha); !gravada)
        return gravada.falha();

    nlohmann::json detalhe;
    detalhe["login"] = (*alvo)->login;
    detalhe["usuario_id"] = id;
    if (auto auditado = auditar(estado, ator->login, "senha_redefinida", detalhe); !auditado)
        return auditado.falha();
    return ordered_json(nullptr);
}

RespostaComando usuarios_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto usuario = exigir_permissao(estado, Permissao::gerenciar_usuarios);
    if (!usuario) return usuario.falha();

    auto usuarios = dados::listar_usuarios(*estado.banco);
    if (!usuarios) return usuarios.falha();
    // Starts as an array so that an empty result answers [] and not null. The ordered type keeps
    // the keys in the order they are set below.
    ordered_json lista = ordered_json::array();
    for (const dados::UsuarioListado& u : *usuarios) {
        // Always an array here, empty when the member has no permission; whether the list is a
        // custom one travels separately in `personalizado`.
        ordered_json acessos = ordered_json::array();
        for (Permissao p : u.acessos)
            acessos.push_back(std::string(dominio::nome_da_permissao(p)));
        ordered_json j;
        j["id"] = u.id;
        j["login"] = u.login;
        j["nome"] = u.nome;
        j["perfil"] = u.perfil;
        j["ativo"] = u.ativo;
        j["bloqueado"] = u.bloqueado;
        j["acessos"] = std::move(acessos);
        j["personalizado"] = u.personalizado;
        lista.push_back(std::move(j));
    }
    return lista;
}

RespostaComando instalacao_precisa_dono(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    if (auto lidos = argumentos.ler(); !lidos) return lidos.falha();
    auto existe = dados::contar_usuarios(*estado.banco);
    if (!existe) return existe.falha();
    // The answer is the negation: with no user it is true, and with one or more it is false.
    return ordered_json(!*existe);
}

RespostaComando instalacao_criar_dono(Aplicacao& app, Estado& estado,
                                      const Argumentos& argumentos) {
    auto lidos =
        argumentos.ler(obrigatorio("nome", ler_texto()), obrigatorio("login", ler_texto()),
                       obrigatorio("senha", ler_texto()), obrigatorio("eula", ler_texto()));
    if (!lidos) return lidos.falha();
    const auto& [nome_digitado, login_digitado, senha, eula] = *lidos;

    // An exact text comparison: "1.2" passes, while "1.20" or an added space is refused before
    // anything is written.
    if (eula != kVersaoEula) return falha(std::string(kTextoAceiteEula));
    auto login = dominio::login_do_dono(login_digitado);
    if (!login) return falha(std::string(kTextoLoginDono));
    auto nome = dominio::nome_do_dono(nome_digitado);
    if (!nome) return falha(std::string(kTextoNomeDono));

    // This handler doesn't ask instalacao_precisa_dono first. It relies on the insert itself
    // answering false when users already exist, so an earlier answer that has gone stale does no
    // harm.
    auto criado = dados::inserir_dono(*estado.banco, *login, *nome, senha);
    if (!criado) return criado.falha();
    if (!*criado) return falha(std::string(kTextoEscritorioTemUsuarios));

    if (auto auditado = auditar(estado, *login, "criar_dono",
                                nlohmann::json{{"eula_aceita", std::string(kVersaoEula)}});
        !auditado)
        return auditado.falha();

    // Signs in with the login as stored and the same password given to the insert. If this fails
    // the owner already exists, so repeating the set-up is refused and the ordinary sign-in has to
    // be used.
    auto sessao = entrar_gestao(estado, *login, senha, app.servicos.numero_suporte);
    if (!sessao) return sessao.falha();
    return resposta_sessao(*sessao);
}

}  // namespace quorvel::app
