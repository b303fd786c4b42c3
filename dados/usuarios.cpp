#include "dados/usuarios.hpp"

#include <string>

namespace quorvel::dados {

namespace {

constexpr std::string_view kContarUsuarios = R"(
SELECT COUNT(*) FROM usuarios)";

constexpr std::string_view kLerUsuario = R"(
SELECT id, login, nome, perfil, senha_hash, ativo, tentativas_falhas, bloqueado_ate, selo,
       permissoes
FROM usuarios WHERE id = ?1)";

constexpr std::string_view kLerUsuarioParaEntrada = R"(
SELECT id, login, nome, perfil, senha_hash, permissoes,
       (bloqueado_ate IS NOT NULL AND bloqueado_ate > strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))
           AS bloqueado
FROM usuarios WHERE login = ?1 AND ativo = 1)";

constexpr std::string_view kRegistrarFalhaEntrada = R"(
UPDATE usuarios SET tentativas_falhas = tentativas_falhas + 1,
    bloqueado_ate = CASE WHEN tentativas_falhas + 1 >= ?2
                         THEN strftime('%Y-%m-%dT%H:%M:%fZ', 'now', ?3)
                         ELSE bloqueado_ate END
WHERE id = ?1)";

constexpr std::string_view kZerarFalhasEntrada = R"(
UPDATE usuarios SET tentativas_falhas = 0, bloqueado_ate = NULL WHERE id = ?1)";

constexpr std::string_view kLoginRepetido = "já existe um usuário com este login";

// Sentences of the table's triggers, recognised by how they begin.
constexpr std::string_view kInicioGatilhos[] = {
    "a loja precisa de pelo menos um dono ativo",
    "usuário não pode ser apagado",
    "o login não pode ser alterado",
};

}  // namespace

Resultado<bool, ErroDados> contar_usuarios(Banco& banco) {
    return consultar([&] {
        auto con = banco.conexao();
        auto contar = con.preparar(kContarUsuarios);
        contar.passo();
        return contar.inteiro(0) > 0;
    });
}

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
        const std::string duracao = "+" + std::to_string(minutos_bloqueio_entrada) + " minutes";
        con.preparar(kRegistrarFalhaEntrada).com(id, limite_falhas_entrada, duracao).executar();
    });
}

Resultado<void, ErroDados> zerar_falhas_entrada(Banco& banco, std::int64_t id) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kZerarFalhasEntrada).com(id).executar();
    });
}

ErroDados erro_gravar_usuario(const ErroSql& erro) {
    const std::string mensagem = erro.do_banco() ? erro.mensagem() : std::string();
    if (mensagem.find("UNIQUE") != std::string::npos && mensagem.find("login") != std::string::npos)
        return ErroDados::invalido(std::string(kLoginRepetido));
    for (std::string_view inicio : kInicioGatilhos)
        if (mensagem.starts_with(inicio)) return ErroDados::invalido(mensagem);
    return ErroDados::consulta(erro.what());
}

}  // namespace quorvel::dados
