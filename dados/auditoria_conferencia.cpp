/*
 * Loads the log in id order and recomputes each row's hash against the one stored. The walk itself
 * works on a plain span, so it can run on rows from elsewhere.
 */
#include "dados/auditoria_conferencia.hpp"

#include <string>
#include <vector>

#include "dados/sqlite.hpp"

namespace quorvel::dados {

namespace {

constexpr std::string_view kLerAuditoria = R"(
SELECT id, quando, usuario, computador, acao, detalhe, hash_anterior, hash
FROM auditoria ORDER BY id)";

}  // namespace

std::optional<std::int64_t> primeira_quebra_auditoria(std::span<const RegistroAuditoria> linhas) {
    std::string esperado(kHashInicialAuditoria);
    for (const auto& linha : linhas) {
        const std::string calculado =
            calcular_hash_auditoria(linha.hash_anterior, linha.quando, linha.usuario,
                                    linha.computador, linha.acao, linha.detalhe);
        // The first test catches a missing predecessor, the second an edited field. If row 2 of 1,
        // 2, 3 is deleted, row 3 still hashes correctly, but its hash_anterior is not row 1's
        // hash, so 3 is returned.
        if (linha.hash_anterior != esperado || calculado != linha.hash) return linha.id;
        esperado = linha.hash;
    }
    return std::nullopt;
}

Resultado<std::optional<std::int64_t>, ErroDados> conferir_auditoria(Banco& banco) {
    auto linhas = consultar([&] {
        auto con = banco.conexao();
        auto ler = con.preparar(kLerAuditoria);
        std::vector<RegistroAuditoria> lidas;
        while (ler.passo())
            lidas.push_back({ler.inteiro(0), ler.texto(1), ler.texto(2), ler.texto(3), ler.texto(4),
                             ler.texto(5), ler.texto(6), ler.texto(7)});
        return lidas;
    });
    if (!linhas) return linhas.falha();
    return primeira_quebra_auditoria(*linhas);
}

}  // namespace quorvel::dados
