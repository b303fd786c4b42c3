/*
 * Reads and writes the user accounts, from sign-in data and failure counts to passwords and the
 * first owner. Creating a user, editing one and setting a password share one path: an immediate
 * transaction, the row change, selar_na_transacao for that id, then confirmar, so the row and its
 * seal are kept or dropped together. The two sign-in counter updates run as single statements and
 * do not reseal. Where a plain password comes in, it goes through proteger_senha before a
 * connection is taken.
 */
#include "dados/usuarios.hpp"

#include <string>

#include "dados/selo.hpp"
#include "dominio/senha.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dados {

namespace {

constexpr std::string_view kContarUsuarios = R"(
SELECT COUNT(*) FROM usuarios)";

constexpr std::string_view kLerUsuario = R"(
SELECT id, login, nome, perfil, senha_hash, ativo, tentativas_falhas, bloqueado_ate, selo,
       permissoes
FROM usuarios WHERE id = ?1)";

// A deactivated user is not found at all, while a blocked one is returned with its flag. The
// database clock decides the block, and comparing as text works because both moments have the same
// fixed-width UTC format.
constexpr std::string_view kLerUsuarioParaEntrada = R"(
SELECT id, login, nome, perfil, senha_hash, permissoes,
       (bloqueado_ate IS NOT NULL AND bloqueado_ate > strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
           AS bloqueado
FROM usuarios WHERE login = ?1 AND ativo = 1)";

// Expressions in SET see the row's old values, hence the repeated + 1. With ?2 = 5, a stored 4
// becomes 5 and sets the block. The count is not lowered when the block runs out, so the next
// failure blocks again unless a reset came first.
constexpr std::string_view kRegistrarFalhaEntrada = R"(
UPDATE usuarios SET tentativas_falhas = tentativas_falhas + 1,
    bloqueado_ate = CASE WHEN tentativas_falhas + 1 >= ?2
                         THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ?3)
                         ELSE bloqueado_ate END
WHERE id = ?1)";

constexpr std::string_view kZerarFalhasEntrada = R"(
UPDATE usuarios SET tentativas_falhas = 0, bloqueado_ate = NULL WHERE id = ?1)";

constexpr std::string_view kInserirUsuario = R"(
INSERT INTO usuarios (login, nome, perfil, senha_hash, permissoes) VALUES (?1, ?2, ?3, ?4, ?5)
RETURNING id)";

// The login and the password hash are left out: a trigger sentence below refuses login changes,
// and the hash is written by gravar_nova_senha.
constexpr std::string_view kAlterarUsuario = R"(
UPDATE usuarios SET nome = ?2, perfil = ?3, ativo = ?4, permissoes = ?5 WHERE id = ?1)";

constexpr std::string_view kLerLoginPerfil = R"(
SELECT login, perfil FROM usuarios WHERE id = ?1)";

// A new password also clears the failures and lifts a running block, so the user can sign in at
// once.
constexpr std::string_view kGravarNovaSenha = R"(
UPDATE usuarios SET senha_hash = ?2, tentativas_falhas = 0, bloqueado_ate = NULL WHERE id = ?1)";

// Active users come first, then the profiles by rank rather than alphabet, then names. Any profile
// outside the three named sorts after them.
constexpr std::string_view kListarUsuarios = R"(
SELECT id, login, nome, perfil, ativo = 1 AS ativo, permissoes,
       (bloqueado_ate IS NOT NULL AND bloqueado_ate > strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
           AS bloqueado
FROM usuarios
ORDER BY ativo DESC,
         CASE perfil WHEN 'dono' THEN 0 WHEN 'gerente' THEN 1 WHEN 'fiscal' THEN 2 ELSE 3 END,
         nome)";

constexpr std::string_view kInserirDono = R"(
INSERT INTO usuarios (login, nome, perfil, senha_hash) VALUES (?1, ?2, 'dono', ?3)
RETURNING id)";

constexpr std::string_view kIdDoLogin = R"(
SELECT id FROM usuarios WHERE login = ?1)";

constexpr std::string_view kUsuarioNaoEncontrado = "usuário não encontrado";
constexpr std::string_view kSenhaDonoCurta = "a senha do dono precisa ter pelo menos 6 caracteres";

// SQLite names the column this way in its unique constraint message, so the key must match the
// table and column names.
constexpr RegraUnica kUnicasUsuarios[] = {
    {"usuarios.login", "já existe um usuário com este login"},
};

// Sentences of the table's triggers, recognised by how they begin.
constexpr std::string_view kGatilhosUsuarios[] = {
    "a loja precisa de pelo menos um dono ativo",
    "usuário não pode ser apagado",
    "o login não pode ser alterado",
};

}  // namespace

// Passed to consultar by inserir_usuario and alterar_usuario, the writes that supply a login,
// profile or active flag from outside.
const MapaErros kErrosUsuarios{kUnicasUsuarios, kGatilhosUsuarios};

// Despite its name it returns whether any user exists, deactivated ones included, and not how
// many.
Resultado<bool, ErroDados> contar_usuarios(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto contar = con.preparar(kContarUsuarios);
        // COUNT(*) without grouping gives one row even on an empty table, so the result of passo
        // needs no test.
        contar.passo();
        return contar.inteiro(0) > 0;
    });
}

// Finds deactivated users as well, with ativo telling them apart, and hands over bloqueado_ate as
// stored, without judging whether the block still runs.
Resultado<std::optional<UsuarioEscritorio>, ErroDados> ler_usuario(Banco& banco, std::int64_t id) {
    return consultar([&]() -> std::optional<UsuarioEscritorio> {
        auto con = banco.conexao();
        auto ler = con.preparar(kLerUsuario);
        ler.com(id);
        if (!ler.passo()) return std::nullopt;
        UsuarioEscritorio u;
        u.id = ler.inteiro(0);
        u.login = ler.texto(1);
        u.nome = ler.texto(2);
        u.perfil = ler.texto(3);
        u.senha_hash = ler.texto(4);
        u.ativo = ler.inteiro(5) != 0;
        u.tentativas_falhas = ler.inteiro(6);
        u.bloqueado_ate = ler.texto_opcional(7);
        u.selo = ler.texto_opcional(8);
        u.permissoes = ler.texto_opcional(9);
        return u;
    });
}

// An unknown login and a deactivated user give the same empty result.
Resultado<std::optional<UsuarioEntrada>, ErroDados> ler_usuario_para_entrada(
    Banco& banco, std::string_view login) {
    return consultar([&]() -> std::optional<UsuarioEntrada> {
        auto con = banco.conexao();
        auto ler = con.preparar(kLerUsuarioParaEntrada);
        ler.com(login);
        if (!ler.passo()) return std::nullopt;
        UsuarioEntrada u;
        u.id = ler.inteiro(0);
        u.login = ler.texto(1);
        u.nome = ler.texto(2);
        u.perfil = ler.texto(3);
        u.senha_hash = ler.texto(4);
        u.permissoes = ler.texto_opcional(5);
        u.bloqueado = ler.inteiro(6) != 0;
        return u;
    });
}

Resultado<void, ErroDados> registrar_falha_entrada(Banco& banco, std::int64_t id) {
    return consultar([&] {
        auto con = banco.conexao();
        // Builds a time modifier for strftime: a value of 15 gives "+15 minutes", counted from the
        // database's now.
        const std::string duracao = "+" + std::to_string(kMinutosBloqueioEntrada) + " minutes";
        con.preparar(kRegistrarFalhaEntrada).com(id, kLimiteFalhasEntrada, duracao).executar();
    });
}

Resultado<void, ErroDados> zerar_falhas_entrada(Banco& banco, std::int64_t id) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kZerarFalhasEntrada).com(id).executar();
    });
}

Resultado<std::int64_t, ErroDados> inserir_usuario(Banco& banco, const NovaLinhaUsuario& linha) {
    return consultar(
        [&] {
            auto con = banco.conexao();
            // Immediate mode takes SQLite's write lock at the start, so the transaction cannot
            // fail later while upgrading from a read lock.
            Transacao transacao(con, Transacao::Modo::Imediata);
            std::int64_t id = 0;
            {
                auto inserir = con.preparar(kInserirUsuario);
                inserir.com(linha.login, linha.nome, linha.perfil, linha.senha_hash,
                            linha.permissoes);
                inserir.passo();
                id = inserir.inteiro(0);
            }
            // Sealing needs the id, so it follows the INSERT; the inner block has already ended
            // that statement's life. It must precede confirmar to land in the same transaction.
            selar_na_transacao(banco, con, id);
            transacao.confirmar();
            return id;
        },
        kErrosUsuarios);
}

Resultado<void, ErroDados> alterar_usuario(Banco& banco, std::int64_t id,
                                           const AlteracaoLinhaUsuario& alteracao) {
    return consultar(
        [&]() -> Resultado<void, ErroDados> {
            auto con = banco.conexao();
            Transacao transacao(con, Transacao::Modo::Imediata);
            con.preparar(kAlterarUsuario)
                .com(id, alteracao.nome, alteracao.perfil, alteracao.ativo, alteracao.permissoes)
                .executar();
            // SQLite counts a matched row even when its values stay the same, so zero means that
            // no user has this id, not that nothing differed.
            if (con.mudancas() == 0)
                return falha_de(ErroDados::invalido(std::string(kUsuarioNaoEncontrado)));
            selar_na_transacao(banco, con, id);
            transacao.confirmar();
            return {};
        },
        kErrosUsuarios);
}

Resultado<std::optional<LoginPerfil>, ErroDados> ler_login_perfil(Banco& banco, std::int64_t id) {
    return consultar([&]() -> Resultado<std::optional<LoginPerfil>, ErroDados> {
        auto con = banco.conexao();
        auto ler = con.preparar(kLerLoginPerfil);
        ler.com(id);
        if (!ler.passo()) return std::optional<LoginPerfil>();
        std::string login = ler.texto(0);
        const std::string perfil = ler.texto(1);
        auto lido = dominio::perfil_do_nome(perfil);
        // A profile name that is not recognised fails the call, unlike listar_usuarios, which
        // still lists such a user.
        if (!lido) return falha_de(ErroDados::invalido("perfil desconhecido: " + perfil));
        return std::optional<LoginPerfil>(LoginPerfil{std::move(login), *lido});
    });
}

Resultado<void, ErroDados> gravar_nova_senha(Banco& banco, std::int64_t id,
                                             std::string_view senha) {
    // Hashing is slow by design, so it is done before the transaction takes the write lock.
    auto hash = proteger_senha(senha);
    if (!hash) return hash.falha();
    return consultar([&]() -> Resultado<void, ErroDados> {
        auto con = banco.conexao();
        Transacao transacao(con, Transacao::Modo::Imediata);
        con.preparar(kGravarNovaSenha).com(id, *hash).executar();
        if (con.mudancas() == 0)
            return falha_de(ErroDados::invalido(std::string(kUsuarioNaoEncontrado)));
        selar_na_transacao(banco, con, id);
        transacao.confirmar();
        return {};
    });
}

Resultado<std::vector<UsuarioListado>, ErroDados> listar_usuarios(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto ler = con.preparar(kListarUsuarios);
        std::vector<UsuarioListado> usuarios;
        while (ler.passo()) {
            UsuarioListado u;
            u.id = ler.inteiro(0);
            u.login = ler.texto(1);
            u.nome = ler.texto(2);
            u.perfil = ler.texto(3);
            u.ativo = ler.inteiro(4) != 0;
            u.permissoes = ler.texto_opcional(5);
            u.bloqueado = ler.inteiro(6) != 0;
            auto lista = dominio::ler_lista_permissoes(
                u.permissoes ? std::optional<std::string_view>(*u.permissoes) : std::nullopt);
            // True only when the stored text yields a list of its own; otherwise the profile alone
            // decides the access.
            u.personalizado = lista.has_value();
            // For an unknown profile, acessos keeps its initial value and the row is still listed,
            // so one odd row does not hide the other users.
            if (auto perfil = dominio::perfil_do_nome(u.perfil))
                u.acessos = dominio::resolver_permissoes(*perfil, lista);
            usuarios.push_back(std::move(u));
        }
        return usuarios;
    });
}

// Creates an owner only while the table is empty; false means that some user already existed and
// nothing was written.
Resultado<bool, ErroDados> inserir_dono(Banco& banco, std::string_view login, std::string_view nome,
                                        std::string_view senha) {
    const std::size_t tamanho = dominio::contar_caracteres(senha);
    if (tamanho < kMinimoSenhaDono || tamanho > kMaximoSenhaDono)
        return falha_de(ErroDados::invalido(std::string(kSenhaDonoCurta)));
    // Hashed before the write lock is taken: the lock is held only for the count and the insert.
    auto hash = proteger_senha(senha);
    if (!hash) return hash.falha();
    const std::string nome_limpo = dominio::aparar(nome);

    return consultar([&] {
        auto con = banco.conexao();
        // The lock makes the count and the insert one step. Of two simultaneous calls, the second
        // gets the lock only after the first has finished, counts 1 and returns false.
        Transacao transacao(con, Transacao::Modo::Imediata);
        {
            auto contar = con.preparar(kContarUsuarios);
            contar.passo();
            if (contar.inteiro(0) > 0) return false;
        }
        std::int64_t id = 0;
        {
            auto inserir = con.preparar(kInserirDono);
            inserir.com(login, nome_limpo, *hash);
            inserir.passo();
            id = inserir.inteiro(0);
        }
        selar_na_transacao(banco, con, id);
        transacao.confirmar();
        return true;
    });
}

// Does not filter on ativo, so it also finds the id of a deactivated user, unlike
// ler_usuario_para_entrada.
Resultado<std::optional<std::int64_t>, ErroDados> id_do_login(Banco& banco,
                                                              std::string_view login) {
    return consultar([&] {
        auto con = banco.conexao();
        auto comando = con.preparar(kIdDoLogin);
        comando.com(login);
        std::optional<std::int64_t> id;
        if (comando.passo()) id = comando.inteiro(0);
        return id;
    });
}

// Turns a hashing error into an Invalido failure, so callers can pass it on unchanged with
// hash.falha().
Resultado<std::string, ErroDados> proteger_senha(std::string_view senha) {
    auto hash = dominio::gerar_hash_senha(senha);
    if (!hash) return falha_de(ErroDados::invalido(hash.erro()));
    return std::move(*hash);
}

}  // namespace quorvel::dados
