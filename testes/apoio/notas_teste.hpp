// Test fixture: fiscal XML made by the tests themselves (never copied from anywhere). An NF-e or
// NFC-e and a national NFS-e are described by a record whose defaults make a valid document; a
// test changes the fields it is about, or the raw fragments, and gets the text. Access keys get
// their check digit computed here, independently of the program's own rule.
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::testes {

// The modulo-11 check digit of 43 key characters (ASCII code minus 48, weights 2..9 from the
// right, remainder 0 or 1 gives 0).
char digito_chave_teste(const std::string& primeiras_43);

// An NF-e key: cUF 35, AAMM 2603, the issuer's 14 characters (a CPF is padded with zeros),
// model, series (3 digits), number (9 digits), emission type 1, code 12345678, check digit.
std::string chave_nfe_teste(const std::string& emitente, int modelo, std::uint32_t serie,
                            std::uint64_t numero);

struct ItemNfeTeste {
    std::string n_item = "1";
    std::string descricao = "Produto de teste";
    std::string v_prod = "100.00";
    std::string prod_extra;  // more children of prod (vFrete, NCM, ...)
    // The whole imposto element; the default carries an IBS/CBS group.
    std::optional<std::string> imposto =
        "<imposto><IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib><gIBSCBS>"
        "<vBC>100.00</vBC><gIBSUF><pIBSUF>0.1000</pIBSUF><vIBSUF>0.10</vIBSUF></gIBSUF>"
        "<gIBSMun><pIBSMun>0.0000</pIBSMun><vIBSMun>0.00</vIBSMun></gIBSMun>"
        "<gCBS><pCBS>0.9000</pCBS><vCBS>0.90</vCBS></gCBS></gIBSCBS></IBSCBS></imposto>";
};

struct NfeTeste {
    std::string emitente = "11222333000181";
    bool emitente_cpf = false;
    std::string emitente_nome = "Emitente de Teste Ltda";
    std::optional<std::string> destinatario = "11444777000161";
    std::string destinatario_nome = "Destinatário de Teste Ltda";
    int modelo = 55;
    std::uint32_t serie = 1;
    std::uint64_t numero = 123;
    std::string dh_emi = "2026-03-10T10:00:00-03:00";
    std::optional<std::string> crt = "3";
    std::string ide_municipio = "<cMunFG>3509502</cMunFG>";
    std::string ender_emit = "<enderEmit><cMun>3550308</cMun><UF>SP</UF></enderEmit>";
    std::vector<ItemNfeTeste> itens = {ItemNfeTeste{}};
    std::string v_nf = "100.00";
    std::optional<std::string> id;  // the Id attribute; by default "NFe" + the computed key
    bool com_protocolo = false;     // wrapped in nfeProc
    std::string chave() const;
};

std::string xml_nfe(const NfeTeste& nota);

struct NfseTeste {
    std::string emitente = "11222333000181";  // emit/CNPJ (11 characters: emit/CPF)
    std::string emitente_nome = "Prestador de Teste Ltda";
    std::optional<std::string> prestador = "11222333000181";  // prest/CNPJ or CPF
    std::optional<std::string> prestador_nome = "Prestador de Teste Ltda";
    std::string tp_emit = "1";
    std::optional<std::string> tomador = "11444777000161";
    std::string tomador_nome = "Tomador de Teste Ltda";
    std::uint64_t numero = 45;
    std::string d_compet = "2026-03-01";
    std::string dh_emi = "2026-03-05T09:30:00-03:00";
    std::string reg_trib =
        "<regTrib><opSimpNac>1</opSimpNac><regApIBSCBSSN>1</regApIBSCBSSN>"
        "</regTrib>";
    std::string municipio = "<cLocIncid>3509502</cLocIncid>";
    std::string v_serv = "1500.00";
    std::optional<std::string> serie = "900";
    std::string c_serv_extra = "<cTribNac>010101</cTribNac><cNBS>115011000</cNBS>";
    // infDPS/IBSCBS and infNFSe/IBSCBS; empty leaves them out.
    std::string ibscbs_dps =
        "<IBSCBS><valores><trib><gIBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib>"
        "</gIBSCBS></trib></valores></IBSCBS>";
    std::string ibscbs_nfse =
        "<IBSCBS><valores><vBC>1500.00</vBC><uf><pIBSUF>0.1000</pIBSUF></uf>"
        "<mun><pIBSMun>0.0000</pIBSMun></mun><fed><pCBS>0.9000</pCBS></fed></valores>"
        "<totCIBS><gIBS><gIBSUFTot><vIBSUF>1.50</vIBSUF></gIBSUFTot><gIBSMunTot>"
        "<vIBSMun>0.00</vIBSMun></gIBSMunTot></gIBS><gCBS><vCBS>13.50</vCBS></gCBS></totCIBS>"
        "</IBSCBS>";
    std::optional<std::string> id;  // by default "NFS" + the key
    std::string chave() const;
};

std::string xml_nfse(const NfseTeste& nota);

}  // namespace quorvel::testes
