/*
 * Keeps at most one protected certificate per client and reads the client data the capture needs.
 * Saving is an upsert on cliente_id, so a renewal overwrites the earlier file and password
 * together in one statement and they can't get out of step. Readers answer an empty optional for a
 * missing row and keep errors for real failures.
 */
#include "dados/certificados.hpp"

#include <string_view>

#include "dados/sqlite.hpp"

namespace quorvel::dados {

namespace {

// The comparison ativo = 1 gives 0 or 1, so a stored value such as 2 reads as inactive.
constexpr std::string_view kLerClienteCaptura =
    "SELECT documento, uf, ativo = 1 AS ativo FROM clientes WHERE id = ?1";

// The insert leaves cadastrado_em to the table, but a column default does not apply on update, so
// replacing a certificate has to set the moment itself.
constexpr std::string_view kGravarCertificado = R"(
INSERT INTO certificados (cliente_id, pfx_cifrado, senha_cifrada, titular, documento, valido_de,
    valido_ate, sha256, cadastrado_por)
VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)
ON CONFLICT (cliente_id) DO UPDATE SET pfx_cifrado = excluded.pfx_cifrado,
    senha_cifrada = excluded.senha_cifrada, titular = excluded.titular,
    documento = excluded.documento, valido_de = excluded.valido_de,
    valido_ate = excluded.valido_ate, sha256 = excluded.sha256,
    cadastrado_por = excluded.cadastrado_por,
    cadastrado_em = strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))";

constexpr std::string_view kRemoverCertificado = "DELETE FROM certificados WHERE cliente_id = ?1";

constexpr std::string_view kLerCertificadoProtegido =
    "SELECT pfx_cifrado, senha_cifrada FROM certificados WHERE cliente_id = ?1";

}  // namespace

Resultado<std::optional<ClienteCaptura>, ErroDados> ler_cliente_captura(Banco& banco,
                                                                        std::int64_t cliente_id) {
    return consultar([&]() -> std::optional<ClienteCaptura> {
        auto con = banco.conexao();
        auto c = con.preparar(kLerClienteCaptura);
        c.com(cliente_id);
        if (!c.passo()) return std::nullopt;
        return ClienteCaptura{c.texto(0), c.texto_opcional(1), c.inteiro(2) != 0};
    });
}

Resultado<void, ErroDados> gravar_certificado(Banco& banco, const CertificadoCliente& k) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kGravarCertificado)
            .com(k.cliente_id, k.pfx_cifrado, k.senha_cifrada, k.titular, k.documento, k.valido_de,
                 k.valido_ate, k.sha256, k.cadastrado_por)
            .executar();
    });
}

Resultado<bool, ErroDados> remover_certificado(Banco& banco, std::int64_t cliente_id) {
    return consultar([&] {
        auto con = banco.conexao();
        con.preparar(kRemoverCertificado).com(cliente_id).executar();
        // SQLite counts changed rows per connection, so this must be asked of the same connection,
        // right after the delete and before it goes back to the pool.
        return con.mudancas() > 0;
    });
}

Resultado<std::optional<CertificadoProtegido>, ErroDados> ler_certificado_protegido(
    Banco& banco, std::int64_t cliente_id) {
    return consultar([&]() -> std::optional<CertificadoProtegido> {
        auto con = banco.conexao();
        auto c = con.preparar(kLerCertificadoProtegido);
        c.com(cliente_id);
        if (!c.passo()) return std::nullopt;
        return CertificadoProtegido{c.blob(0), c.blob(1)};
    });
}

}  // namespace quorvel::dados
