/*
 * Reads and writes small binary values by key, either on a connection the caller already holds or
 * on one borrowed for the call. The Banco versions wrap the Conexao versions in consultar, which
 * turns their exceptions into a Resultado. Creation is separate: it never overwrites, so callers
 * racing for a key settle on one value.
 */
#include "dados/chave_valor.hpp"

#include "dados/banco.hpp"
#include "dados/sqlite.hpp"

namespace quorvel::dados {

namespace {

constexpr std::string_view kLerChaveValor = R"(
SELECT valor FROM chave_valor WHERE chave = ?1)";

constexpr std::string_view kGravarChaveValor = R"(
INSERT INTO chave_valor (chave, valor) VALUES (?1, ?2)
ON CONFLICT (chave) DO UPDATE SET valor = excluded.valor,
    atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";

constexpr std::string_view kCriarChaveValor = R"(
INSERT INTO chave_valor (chave, valor) VALUES (?1, ?2) ON CONFLICT (chave) DO NOTHING)";

}  // namespace

std::optional<std::vector<std::uint8_t>> ler_chave_valor(Conexao& con, std::string_view chave) {
    auto ler = con.preparar(kLerChaveValor);
    ler.com(chave);
    if (!ler.passo()) return std::nullopt;
    return ler.blob_opcional(0);
}

void gravar_chave_valor(Conexao& con, std::string_view chave, std::span<const std::uint8_t> valor) {
    con.preparar(kGravarChaveValor).com(chave, valor).executar();
}

Resultado<std::optional<std::vector<std::uint8_t>>, ErroDados> ler_chave_valor(
    Banco& banco, std::string_view chave) {
    return consultar([&] {
        auto con = banco.conexao();
        return ler_chave_valor(con, chave);
    });
}

Resultado<void, ErroDados> gravar_chave_valor(Banco& banco, std::string_view chave,
                                              std::span<const std::uint8_t> valor) {
    return consultar([&] {
        auto con = banco.conexao();
        gravar_chave_valor(con, chave, valor);
    });
}

Resultado<std::vector<std::uint8_t>, ErroDados> criar_chave_valor(
    Banco& banco, std::string_view chave, std::span<const std::uint8_t> valor) {
    return consultar([&]() -> Resultado<std::vector<std::uint8_t>, ErroDados> {
        auto con = banco.conexao();
        con.preparar(kCriarChaveValor).com(chave, valor).executar();
        // The insert does not tell whose value was kept, so it is read back. If one caller stores
        // A and another then tries B, both receive A and the second must discard B.
        auto ler = con.preparar(kLerChaveValor);
        ler.com(chave);
        // Insert and read are two statements with no transaction opened here; a row removed
        // between them ends up as this error.
        if (!ler.passo()) return falha_de(ErroDados::consulta("chave_valor sem a chave criada"));
        return ler.blob(0);
    });
}

}  // namespace quorvel::dados
