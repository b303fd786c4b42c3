#include "testes/apoio/notas_teste.hpp"

#include <cstdio>

namespace quorvel::testes {

namespace {

std::string zeros(std::uint64_t numero, int largura) {
    char texto[32];
    std::snprintf(texto, sizeof texto, "%0*llu", largura, static_cast<unsigned long long>(numero));
    return texto;
}

std::string alinhado_14(const std::string& documento) {
    return std::string(documento.size() < 14 ? 14 - documento.size() : 0, '0') + documento;
}

}  // namespace

char digito_chave_teste(const std::string& primeiras_43) {
    int soma = 0;
    int peso = 2;
    for (auto i = primeiras_43.size(); i-- > 0;) {
        soma += (primeiras_43[i] - 48) * peso;
        peso = peso == 9 ? 2 : peso + 1;
    }
    const int resto = soma % 11;
    return static_cast<char>('0' + (resto < 2 ? 0 : 11 - resto));
}

std::string chave_nfe_teste(const std::string& emitente, int modelo, std::uint32_t serie,
                            std::uint64_t numero) {
    std::string chave = "352603" + alinhado_14(emitente) +
                        zeros(static_cast<std::uint64_t>(modelo), 2) + zeros(serie, 3) +
                        zeros(numero, 9) + "1" + "12345678";
    return chave + digito_chave_teste(chave);
}

std::string NfeTeste::chave() const {
    return chave_nfe_teste(emitente, modelo, serie, numero);
}

std::string xml_nfe(const NfeTeste& n) {
    std::string x =
        "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\"><infNFe versao=\"4.00\" Id=\"" +
        n.id.value_or("NFe" + n.chave()) + "\"><ide><cUF>35</cUF><mod>" + std::to_string(n.modelo) +
        "</mod><serie>" + std::to_string(n.serie) + "</serie><nNF>" + std::to_string(n.numero) +
        "</nNF><dhEmi>" + n.dh_emi + "</dhEmi>" + n.ide_municipio + "</ide><emit>" +
        (n.emitente_cpf ? "<CPF>" + n.emitente + "</CPF>" : "<CNPJ>" + n.emitente + "</CNPJ>") +
        "<xNome>" + n.emitente_nome + "</xNome>" + n.ender_emit +
        (n.crt ? "<CRT>" + *n.crt + "</CRT>" : "") + "</emit>";
    if (n.destinatario)
        x += "<dest><CNPJ>" + *n.destinatario + "</CNPJ><xNome>" + n.destinatario_nome +
             "</xNome></dest>";
    for (const auto& item : n.itens) {
        x += "<det nItem=\"" + item.n_item + "\"><prod><xProd>" + item.descricao +
             "</xProd><vProd>" + item.v_prod + "</vProd>" + item.prod_extra + "</prod>" +
             item.imposto.value_or("") + "</det>";
    }
    x += "<total><ICMSTot><vNF>" + n.v_nf + "</vNF></ICMSTot></total></infNFe></NFe>";
    if (n.com_protocolo)
        x = "<nfeProc xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\">" + x +
            "<protNFe versao=\"4.00\"><infProt><chNFe>" + n.chave() +
            "</chNFe></infProt></protNFe></nfeProc>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + x;
}

std::string NfseTeste::chave() const {
    return "350950221" + alinhado_14(emitente) + zeros(numero, 13) + "12345678901234";
}

std::string xml_nfse(const NfseTeste& n) {
    auto parte = [](const std::optional<std::string>& documento) -> std::string {
        if (!documento) return "";
        return documento->size() == 11 ? "<CPF>" + *documento + "</CPF>"
                                       : "<CNPJ>" + *documento + "</CNPJ>";
    };
    std::string x =
        "<NFSe xmlns=\"http://www.sped.fazenda.gov.br/nfse\" versao=\"1.00\">"
        "<infNFSe Id=\"" +
        n.id.value_or("NFS" + n.chave()) + "\">" + n.municipio + "<nNFSe>" +
        std::to_string(n.numero) + "</nNFSe><emit>" + parte(n.emitente) + "<xNome>" +
        n.emitente_nome + "</xNome></emit>" + n.ibscbs_nfse +
        "<DPS versao=\"1.00\"><infDPS Id=\"DPS1\"><tpAmb>2</tpAmb><dhEmi>" + n.dh_emi + "</dhEmi>" +
        (n.serie ? "<serie>" + *n.serie + "</serie>" : "") + "<dCompet>" + n.d_compet +
        "</dCompet><tpEmit>" + n.tp_emit + "</tpEmit><cLocEmi>3509502" + "</cLocEmi><prest>" +
        parte(n.prestador) + (n.prestador_nome ? "<xNome>" + *n.prestador_nome + "</xNome>" : "") +
        n.reg_trib + "</prest>";
    if (n.tomador)
        x += "<toma>" + parte(n.tomador) + "<xNome>" + n.tomador_nome + "</xNome></toma>";
    x += "<serv><cServ><xDescServ>Serviço de teste</xDescServ>" + n.c_serv_extra +
         "</cServ></serv><valores><vServPrest><vServ>" + n.v_serv +
         "</vServ></vServPrest></valores>" + n.ibscbs_dps + "</infDPS></DPS></infNFSe></NFSe>";
    return x;
}

}  // namespace quorvel::testes
