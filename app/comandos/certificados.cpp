/*
 * Checks a client's certificate file against that client's own document and stores it with its
 * password, or deletes it. The two commands read their arguments, pass the permission guard and
 * then the release gate, and hand over to the two functions returning Resultado<void>, which make
 * neither check themselves. Saving goes through size, Base64, client, certificate, document,
 * expiry and vault in that order, and the row is written only once all of them have passed. The
 * audit entry comes after the database change, so its failure is reported with the change already
 * made.
 */
#include "app/comandos/certificados.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/servicos/auditar.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/respostas.hpp"
#include "cofre/cofre.hpp"
#include "dados/certificados.hpp"
#include "dominio/base64.hpp"
#include "dominio/calendario.hpp"
#include "dominio/hash.hpp"
#include "dominio/recurso.hpp"
#include "dominio/texto.hpp"
#include "integracoes/certificado_a1.hpp"

namespace quorvel::app {

namespace {

using dominio::Permissao;

constexpr std::string_view kTextoSemDocumento =
    "Não achei o CNPJ ou CPF dentro do certificado. Confira se é um e-CNPJ ou e-CPF A1 da "
    "ICP-Brasil.";
constexpr std::string_view kTextoOutroDocumento =
    "Este certificado é de outro CNPJ ou CPF: não serve para este cliente.";
constexpr std::string_view kTextoSemCertificado = "Este cliente não tem certificado cadastrado.";
// The date the certificate expired, as exibir_data writes it.
constexpr std::string_view kTextoVenceuEm = "Este certificado venceu em {}.";

}  // namespace

// The login is taken as given and ends up in cadastrado_por and in the audit entry, so a caller
// must have established the user first. Nothing is written on any return before
// gravar_certificado.
Resultado<void> salvar_certificado_cliente(Estado& estado, const std::string& login,
                                           std::int64_t cliente_id, std::string_view arquivo,
                                           std::string_view senha) {
    using integracoes::ErroCertificado;
    // Measured on the raw text, before trimming and decoding, so an oversized argument costs no
    // decoding. A file of 131,072 bytes becomes 174,764 Base64 characters and passes; 262,144
    // characters still pass and 262,145 do not.
    if (arquivo.size() > kMaximoArquivoBase64) {
        return falha(
            std::string(integracoes::exibir_erro_certificado(ErroCertificado::ArquivoGrande)));
    }
    // Blanks around the text are trimmed first because the strict reader gets only what is left.
    // Text that is not Base64 gets the same sentence as a wrong password or file.
    const auto bytes = dominio::ler_base64_estrito(dominio::aparar(arquivo));
    if (!bytes) {
        return falha(
            std::string(integracoes::exibir_erro_certificado(ErroCertificado::SenhaOuArquivo)));
    }

    auto cliente = dados::ler_cliente_captura(*estado.banco, cliente_id);
    if (!cliente) return cliente.falha();
    if (!*cliente) return falha(std::string(kTextoClienteNaoEncontrado));

    auto certificado = integracoes::ler_certificado_a1(*bytes, senha);
    if (!certificado) {
        return falha(std::string(integracoes::exibir_erro_certificado(certificado.erro())));
    }
    // The document is optional in what was read, so this test has to precede the dereferences
    // below.
    if (!certificado->documento) return falha(std::string(kTextoSemDocumento));
    if (!integracoes::documento_confere(*certificado->documento, (*cliente)->documento)) {
        return falha(std::string(kTextoOutroDocumento));
    }
    const auto hoje = dominio::data_de_hoje(estado.relogio);
    // Only vencido refuses here; the day compared comes from the state's clock.
    if (integracoes::validade_certificado(certificado->valido_de, certificado->valido_ate, hoje) ==
        integracoes::Validade::vencido) {
        return falha(fmt::format(kTextoVenceuEm, dominio::exibir_data(certificado->valido_ate)));
    }

    // File and password are both protected before the row is built, so a vault failure on either
    // one leaves no half-filled record.
    auto pfx = cofre::guardar_no_cofre(*bytes);
    if (!pfx) return falha(pfx.erro().texto());
    auto senha_protegida = cofre::guardar_no_cofre(dominio::bytes_de(senha));
    if (!senha_protegida) return falha(senha_protegida.erro().texto());

    dados::CertificadoCliente linha;
    linha.cliente_id = cliente_id;
    linha.pfx_cifrado = std::move(*pfx);
    linha.senha_cifrada = std::move(*senha_protegida);
    linha.titular = certificado->titular;
    linha.documento = *certificado->documento;
    linha.valido_de = dominio::exibir_data(certificado->valido_de);
    linha.valido_ate = dominio::exibir_data(certificado->valido_ate);
    // Hashes the decoded file, not the Base64 text or the protected bytes, so blanks around the
    // argument do not change the value.
    linha.sha256 = dominio::hex(dominio::sha256(*bytes));
    linha.cadastrado_por = login;
    if (auto gravado = dados::gravar_certificado(*estado.banco, linha); !gravado) {
        return gravado.falha();
    }

    nlohmann::json detalhe;
    detalhe["cliente_id"] = cliente_id;
    detalhe["titular"] = linha.titular;
    detalhe["valido_ate"] = linha.valido_ate;
    return auditar(estado, login, "certificado_cadastrado", detalhe);
}

Resultado<void> remover_certificado_cliente(Estado& estado, const std::string& login,
                                            std::int64_t cliente_id) {
    auto removido = dados::remover_certificado(*estado.banco, cliente_id);
    if (!removido) return removido.falha();
    // Having had nothing to delete is a failure, and it leaves no audit entry.
    if (!*removido) return falha(std::string(kTextoSemCertificado));
    nlohmann::json detalhe;
    detalhe["cliente_id"] = cliente_id;
    return auditar(estado, login, "certificado_removido", detalhe);
}

RespostaComando certificado_salvar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos =
        argumentos.ler(obrigatorio("clienteId", ler_inteiro<std::int64_t>()),
                       obrigatorio("arquivo", ler_texto()), obrigatorio("senha", ler_texto()));
    if (!lidos) return lidos.falha();
    // These names refer into lidos, which keeps the file and the password alive until the call
    // below returns.
    const auto& [cliente_id, arquivo, senha] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_certificados);
    if (!usuario) return usuario.falha();
    if (auto liberado = dominio::recurso_em_breve(); !liberado) return liberado.falha();

    auto salvo = salvar_certificado_cliente(estado, usuario->login, cliente_id, arquivo, senha);
    if (!salvo) return salvo.falha();
    return nlohmann::ordered_json(nullptr);
}

RespostaComando certificado_remover(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("clienteId", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [cliente_id] = *lidos;

    auto usuario = exigir_escrita(estado, Permissao::gerenciar_certificados);
    if (!usuario) return usuario.falha();
    if (auto liberado = dominio::recurso_em_breve(); !liberado) return liberado.falha();

    auto removido = remover_certificado_cliente(estado, usuario->login, cliente_id);
    if (!removido) return removido.falha();
    return nlohmann::ordered_json(nullptr);
}

}  // namespace quorvel::app
