#include "app/servicos/importacao_notas.hpp"

#include <utility>

#include "app/servicos/xml_notas.hpp"
#include "dados/clientes.hpp"
#include "dados/notas.hpp"
#include "dominio/hash.hpp"
#include "integracoes/nota_fiscal.hpp"

namespace quorvel::app {

namespace {

using dominio::PapelNota;
using Tipo = ResultadoImportacao::Tipo;

ResultadoImportacao recusada(std::string motivo) {
    return {Tipo::Recusada, {}, 0, std::move(motivo)};
}

// A stored note's file copy, written again from the database's copy when it is missing or no
// longer has the stored digest (a crash while it was written, a hand that changed it). Nothing
// is written when the database copy doesn't serve either; a failure is left as it is, as when
// the copy is first written.
void reparar_copia_xml(dados::Banco& banco, const std::filesystem::path& pasta_dados,
                       std::int64_t nota_id) {
    auto local = dados::local_xml_nota(banco, nota_id);
    if (!local || !*local) return;
    const dados::LocalXmlNota& l = **local;
    if (ler_copia_xml(pasta_dados, l.documento, l.competencia, l.chave, l.sha256)) return;
    auto guardado = dados::xml_guardado(banco, nota_id);
    if (!guardado || !*guardado) return;
    if (auto xml = xml_do_banco(**guardado, l.sha256))
        gravar_copia_xml(pasta_dados, l.documento, l.competencia, l.chave, *xml);
}

}  // namespace

Resultado<ResultadoImportacao> importar_nota_xml(
    dados::Banco& banco, const std::optional<std::filesystem::path>& pasta_dados,
    std::string_view xml, std::string_view importado_por) {
    auto nota = integracoes::ler_nota_fiscal(xml);
    if (!nota) return recusada(integracoes::exibir_erro_leitura(nota.erro()));
    return guardar_nota_lida(banco, pasta_dados, xml, *nota, importado_por);
}

Resultado<ResultadoImportacao> guardar_nota_lida(
    dados::Banco& banco, const std::optional<std::filesystem::path>& pasta_dados,
    std::string_view xml, const dominio::NotaFiscal& nota, std::string_view importado_por) {
    // The issuer's side first; the recipient only when nobody has the issuer's document.
    auto cliente = dados::cliente_por_documento(banco, nota.emitente_doc);
    if (!cliente) return cliente.falha();
    PapelNota papel = PapelNota::emitida;
    std::string documento = nota.emitente_doc;
    if (!*cliente && nota.destinatario_doc) {
        cliente = dados::cliente_por_documento(banco, *nota.destinatario_doc);
        if (!cliente) return cliente.falha();
        papel = PapelNota::recebida;
        documento = *nota.destinatario_doc;
    }
    if (!*cliente) return recusada(std::string(kTextoNenhumCliente));
    if (!(*cliente)->ativo) return recusada(std::string(kTextoClienteInativo));

    dados::RegistroNota registro;
    registro.cliente_id = (*cliente)->id;
    registro.papel = papel;
    if (papel == PapelNota::emitida) {
        registro.contraparte_nome = nota.destinatario_nome;
        registro.contraparte_doc = nota.destinatario_doc;
    } else {
        registro.contraparte_nome = nota.emitente_nome;
        registro.contraparte_doc = nota.emitente_doc;
    }
    registro.situacao = dominio::situacao_na_importacao(nota);
    registro.sha256 = dominio::hex(dominio::sha256(dominio::bytes_de(xml)));
    registro.importado_por = std::string(importado_por);

    auto gravada = dados::gravar_nota(banco, nota, registro, xml);
    if (!gravada) return gravada.falha();
    switch (gravada->tipo) {
        case dados::GravacaoNota::Tipo::JaExistia: {
            if (pasta_dados) reparar_copia_xml(banco, *pasta_dados, gravada->id);
            const Tipo tipo = gravada->sha256 == registro.sha256 ? Tipo::JaEstava : Tipo::Diferente;
            return ResultadoImportacao{tipo, nota.chave, 0, {}};
        }
        case dados::GravacaoNota::Tipo::XmlNaoComprimido:
            return falha(std::string(kTextoXmlNaoGuardado));
        case dados::GravacaoNota::Tipo::Gravada:
            break;
    }
    if (pasta_dados) gravar_copia_xml(*pasta_dados, documento, nota.competencia, nota.chave, xml);
    return ResultadoImportacao{Tipo::Importada, nota.chave, registro.cliente_id, {}};
}

}  // namespace quorvel::app
