/*
 * Hashes the fields of one log row and appends rows that carry that hash. An append reads the
 * newest hash, takes the time from SQLite, hashes exactly the values it is about to store and
 * inserts them, all in one transaction. The hash function keeps no state, so stored rows can be
 * recomputed through the same code.
 */
#include "dados/auditoria.hpp"

#include <array>
#include <initializer_list>

#include "dominio/hash.hpp"

namespace quorvel::dados {

namespace {

constexpr std::string_view kUltimoHash = R"(
SELECT hash FROM auditoria ORDER BY id DESC LIMIT 1)";

constexpr std::string_view kAgora = R"(
SELECT strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";

constexpr std::string_view kInserirAuditoria = R"(
INSERT INTO auditoria (quando, usuario, computador, acao, detalhe, hash_anterior, hash)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7))";

}  // namespace

std::string calcular_hash_auditoria(std::string_view hash_anterior, std::string_view quando,
                                    std::string_view usuario, std::string_view computador,
                                    std::string_view acao, std::string_view detalhe) {
    dominio::Sha256 sha;
    // The order of this list is part of the hash: changing it would make rows already stored fail
    // the chain check. The length fed before each field keeps borders apart, so "ab", "c" and "a",
    // "bc" hash differently.
    for (std::string_view campo : {hash_anterior, quando, usuario, computador, acao, detalhe}) {
        std::array<std::uint8_t, 8> tamanho{};
        std::uint64_t n = campo.size();
        // Filled from the last byte backwards: a size of 300 ends as 0, 0, 0, 0, 0, 0, 1, 44.
        for (int i = 7; i >= 0; --i) {
            tamanho[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n & 0xff);
            n >>= 8;
        }
        sha.atualizar(tamanho);
        sha.atualizar(campo);
    }
    return dominio::hex(sha.finalizar());
}

Resultado<std::string, ErroDados> registrar_auditoria(Banco& banco, std::string_view usuario,
                                                      std::string_view computador,
                                                      std::string_view acao,
                                                      std::string_view detalhe) {
    return consultar([&] {
        auto con = banco.conexao();
        Transacao transacao(con, Transacao::Modo::Imediata);
        std::string anterior(kHashInicialAuditoria);
        // An empty table gives no row, and anterior keeps the initial hash.
        if (auto ultimo = con.preparar(kUltimoHash); ultimo.passo()) anterior = ultimo.texto(0);
        auto agora = con.preparar(kAgora);
        agora.passo();
        const std::string quando = agora.texto(0);
        std::string hash =
            calcular_hash_auditoria(anterior, quando, usuario, computador, acao, detalhe);
        con.preparar(kInserirAuditoria)
            .com(quando, usuario, computador, acao, detalhe, anterior, hash)
            .executar();
        transacao.confirmar();
        return hash;
    });
}

}  // namespace quorvel::dados
