/*
 * Reads and writes the single row of the table loja and checks the name meant for it. Each
 * database function wraps its work in consultar, takes a connection from the Banco and runs one
 * fixed statement tied to id 1. The two inserts differ in their conflict clause, and the
 * session-time update never creates the row, so a name has to be stored first. The writers bind
 * the name as they get it, so validar_nome_escritorio has to run before them.
 */
#include "dados/loja.hpp"

#include <limits>

#include "dados/sqlite.hpp"
#include "dominio/texto.hpp"

namespace quorvel::dados {

namespace {

constexpr std::string_view kLerLoja = R"(
SELECT nome, razao_social, cnpj, telefone, cep FROM loja WHERE id = 1)";

constexpr std::string_view kGravarNomeLoja = R"(
INSERT INTO loja (id, nome) VALUES (1, ?1)
ON CONFLICT (id) DO UPDATE SET nome = excluded.nome,
    atualizado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";

constexpr std::string_view kCriarLoja = R"(
INSERT INTO loja (id, nome) VALUES (1, ?1) ON CONFLICT (id) DO NOTHING)";

constexpr std::string_view kLerTempoSessao = R"(
SELECT sessao_minutos FROM loja WHERE id = 1)";

constexpr std::string_view kGravarTempoSessao = R"(
UPDATE loja SET sessao_minutos = ?1 WHERE id = 1)";

bool e_controle(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

}  // namespace

Resultado<std::string, ErroNomeEscritorio> validar_nome_escritorio(std::string_view nome) {
    // Spaces are joined before the tests, so a name made of blanks counts as empty and padding
    // doesn't use up the limit.
    std::string limpo = dominio::juntar_espacos(nome);
    if (limpo.empty()) return falha_de(ErroNomeEscritorio::Vazio);
    // Length is counted in characters, not UTF-8 bytes: "São" is 3 here although it takes 4 bytes.
    const std::u32string letras = dominio::caracteres(limpo);
    if (letras.size() > kMaximoCaracteresNomeEscritorio) return falha_de(ErroNomeEscritorio::Longo);
    for (char32_t c : letras)
        if (e_controle(c)) return falha_de(ErroNomeEscritorio::NaoImprimivel);
    return limpo;
}

std::string exibir_erro_nome_escritorio(ErroNomeEscritorio erro) {
    switch (erro) {
        case ErroNomeEscritorio::Vazio:
            return "Digite o nome do escritório.";
        case ErroNomeEscritorio::Longo:
            return "O nome do escritório pode ter no máximo 40 caracteres.";
        case ErroNomeEscritorio::NaoImprimivel:
            break;
    }
    return "O nome do escritório tem caracteres que não podem ser impressos.";
}

Resultado<std::optional<Loja>, ErroDados> ler_loja(Banco& banco) {
    return consultar([&]() -> std::optional<Loja> {
        auto con = banco.conexao();
        auto ler = con.preparar(kLerLoja);
        if (!ler.passo()) return std::nullopt;
        return Loja{ler.texto(0), ler.texto_opcional(1), ler.texto_opcional(2),
                    ler.texto_opcional(3), ler.texto_opcional(4)};
    });
}

Resultado<void, ErroDados> gravar_nome_loja(Banco& banco, std::string_view nome) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kGravarNomeLoja).com(nome).executar();
    });
}

Resultado<bool, ErroDados> criar_loja(Banco& banco, std::string_view nome) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kCriarLoja).com(nome).executar();
        // DO NOTHING leaves the count at 0 when the row exists. One statement both tests and
        // inserts, so two simultaneous callers can't both get true.
        return con.mudancas() == 1;
    });
}

Resultado<std::uint32_t, ErroDados> ler_tempo_sessao(Banco& banco) {
    return consultar([&]() -> std::uint32_t {
        auto con = banco.conexao();
        auto ler = con.preparar(kLerTempoSessao);
        if (!ler.passo()) return 0;
        const std::int64_t minutos = ler.inteiro(0);
        // Tested before the cast, which would wrap: 4294967297 would come back as 1.
        if (minutos < 0 || minutos > std::numeric_limits<std::uint32_t>::max()) return 0;
        return static_cast<std::uint32_t>(minutos);
    });
}

Resultado<bool, ErroDados> gravar_tempo_sessao(Banco& banco, std::uint32_t minutos) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kGravarTempoSessao).com(std::int64_t{minutos}).executar();
        // An UPDATE that finds no row is no error in SQLite; the change count reveals it.
        return con.mudancas() > 0;
    });
}

}  // namespace quorvel::dados
