// Reading of a national NFS-e (infNFSe with its declaration DPS/infDPS) into the vault's model:
// one item, the provider as issuer and the taker as recipient.
#include <pugixml.hpp>

#include <limits>

#include "dominio/uf.hpp"
#include "integracoes/leitura_nota.hpp"

namespace quorvel::integracoes::leitura {

namespace {

using dominio::GrupoIbsCbs;
using dominio::ItemNotaFiscal;
using dominio::NotaFiscal;
using Tipo = ErroLeituraNota::Tipo;

// True for an empty text; documento_da_parte tests the length before calling it.
bool alfanumerico_ascii(std::string_view texto) {
    for (char c : texto)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// The party's CNPJ text, else its CPF text, when it is 11 or 14 ASCII letters and digits; a
// present CNPJ decides even when malformed.
std::optional<std::string> documento_da_parte(const pugi::xml_node& parte) {
    auto texto = texto_do_filho(parte, "CNPJ");
    if (!texto) texto = texto_do_filho(parte, "CPF");
    if (!texto || (texto->size() != 11 && texto->size() != 14) || !alfanumerico_ascii(*texto))
        return std::nullopt;
    // Callers can count on 11 or 14 bytes here, and conferir_chave_nfse needs that for its
    // padding.
    return texto;
}

// The NFS-e key rule: 50 bytes, positions 1-9 and 37-50 digits, 10-23 the issuer's document
// right-aligned with "0" fill, 24-36 the number.
bool conferir_chave_nfse(std::string_view chave, const std::string& emitente,
                         std::uint64_t numero) {
    // The length is tested first, so every substr below stays inside the key; the offsets count
    // from 0, one less than the positions above.
    if (chave.size() != 50 || !so_digitos(chave.substr(0, 9)) || !so_digitos(chave.substr(36)))
        return false;
    // An 11-character document gets 3 zeros in front and a 14-character one none. `emitente` must
    // not exceed 14 bytes, or the unsigned subtraction would wrap to a huge length.
    if (chave.substr(9, 14) != std::string(14 - emitente.size(), '0') + emitente) return false;
    return dominio::ler_sem_sinal(chave.substr(23, 13),
                                  std::numeric_limits<std::uint64_t>::max()) == numero;
}

// The competência date: exactly 10 bytes making a calendar date.
bool competencia_valida(std::string_view data) {
    // data_de_calendario ignores what follows the tenth byte, so the exact size is what rejects a
    // trailing time, which would spoil the moment that ler_nfse builds by appending to this date.
    return data.size() == 10 && data_de_calendario(data);
}

Lido<std::int64_t> valor_do_servico(const pugi::xml_node& v_serv_prest) {
    if (!v_serv_prest) return recusa("sem valor do serviço");
    auto v_serv = campo_obrigatorio(v_serv_prest, "vServ");
    if (!v_serv) return v_serv.falha();
    return ler_decimal(*v_serv, 2);
}

// Joins two places: the codes come from the declaration in infDPS, the base, rates and amounts
// from the IBSCBS group of infNFSe. Without <trib> in the declaration the item has no group,
// whatever infNFSe holds.
Lido<std::optional<GrupoIbsCbs>> ler_grupo_ibscbs_nfse(const pugi::xml_node& inf_nfse,
                                                       const pugi::xml_node& inf_dps) {
    const pugi::xml_node trib = filho(filho(filho(inf_dps, "IBSCBS"), "valores"), "trib");
    if (!trib) return std::optional<GrupoIbsCbs>();
    pugi::xml_node origem = trib;
    // The codes are taken from <trib> itself when it has a CST, otherwise from its gIBSCBS child,
    // and cClassTrib is then read from that same element.
    if (!texto_do_filho(trib, "CST")) {
        origem = filho(trib, "gIBSCBS");
        if (!origem) return recusa("grupo IBSCBS sem CST");
    }
    GrupoIbsCbs grupo;
    if (auto codigos = ler_cst_e_classificacao(origem, grupo); !codigos) return codigos.falha();

    const pugi::xml_node emitido = filho(inf_nfse, "IBSCBS");
    const pugi::xml_node valores = filho(emitido, "valores");
    const pugi::xml_node tot = filho(emitido, "totCIBS");
    const pugi::xml_node g_ibs = filho(tot, "gIBS");
    // One row per amount: the member to fill, the element that holds the field, its name and its
    // decimal places. The pointer to member lets a single loop do the reading and the refusing.
    struct Campo {
        std::int64_t GrupoIbsCbs::*membro;
        pugi::xml_node pai;
        std::string_view nome;
        int casas;
    };
    // Rates use 4 places to give parts per million, money 2 to give centavos. The rates hang under
    // <valores>, while the taxes come from the totals under totCIBS.
    const Campo campos[] = {
        {&GrupoIbsCbs::base, valores, "vBC", 2},
        {&GrupoIbsCbs::p_ibs_uf, filho(valores, "uf"), "pIBSUF", 4},
        {&GrupoIbsCbs::v_ibs_uf, filho(g_ibs, "gIBSUFTot"), "vIBSUF", 2},
        {&GrupoIbsCbs::p_ibs_mun, filho(valores, "mun"), "pIBSMun", 4},
        {&GrupoIbsCbs::v_ibs_mun, filho(g_ibs, "gIBSMunTot"), "vIBSMun", 2},
        {&GrupoIbsCbs::p_cbs, filho(valores, "fed"), "pCBS", 4},
        {&GrupoIbsCbs::v_cbs, filho(tot, "gCBS"), "vCBS", 2},
    };
    for (const Campo& campo : campos) {
        auto lido = decimal_opcional(campo.pai, campo.nome, campo.casas);
        if (!lido) return lido.falha();
        grupo.*campo.membro = *lido;
    }
    return std::optional<GrupoIbsCbs>(std::move(grupo));
}

}  // namespace

// Uses two sources: infNFSe gives the number, key and emitter, and the declaration infDPS gives
// the dates, parties, service and value. Returns at the first refusal, with nothing partly read.
Lido<NotaFiscal> ler_nfse(const pugi::xml_node& inf) {
    const pugi::xml_node emit = filho(inf, "emit");
    if (!emit) return recusa("sem <emit>");
    const pugi::xml_node inf_dps = filho(filho(inf, "DPS"), "infDPS");
    if (!inf_dps) return recusa("sem <infDPS>");
    auto emitente = documento_da_parte(emit);
    if (!emitente) return recusa("emitente sem CNPJ/CPF");

    NotaFiscal nota;
    // Keeps an NFS-e apart from the 55 and 65 that ler_nfe stores.
    nota.modelo = 0;
    auto n_nfse = campo_obrigatorio(inf, "nNFSe");
    if (!n_nfse) return n_nfse.falha();
    const auto numero = dominio::ler_sem_sinal(*n_nfse, std::numeric_limits<std::uint64_t>::max());
    if (!numero) return recusa("número da nota inválido");
    nota.numero = *numero;

    // Both spellings of the attribute are tried, as XML names are case-sensitive; with neither,
    // the empty key fails the check below.
    auto id = atributo(inf, "Id");
    if (!id) id = atributo(inf, "id");
    std::string_view chave = id.value_or("");
    if (chave.starts_with("NFS")) chave.remove_prefix(3);
    // The key is checked against the document in <emit>, which need not be the provider stored
    // further down as issuer.
    if (!conferir_chave_nfse(chave, *emitente, nota.numero)) return recusa(Tipo::ChaveNaoConfere);
    nota.chave = std::string(chave);

    auto dh_emi = campo_obrigatorio(inf_dps, "dhEmi");
    if (!dh_emi) return dh_emi.falha();
    auto emitida_em = momento_de_emissao(*dh_emi);
    if (!emitida_em) return emitida_em.falha();
    nota.emitida_em = std::move(*emitida_em);
    auto competencia = campo_obrigatorio(inf_dps, "dCompet");
    if (!competencia) return competencia.falha();
    if (!competencia_valida(*competencia)) return recusa("data de competência inválida");

    // <emit> may stand in for missing provider data only when tpEmit is "1"; otherwise the emitter
    // may be another party, and its name and document would be put down as the provider's.
    const bool emitida_pelo_prestador = texto_do_filho(inf_dps, "tpEmit") == "1";
    const pugi::xml_node prest = filho(inf_dps, "prest");
    if (!prest) return recusa("sem <prest>");
    auto prestador = documento_da_parte(prest);
    // A malformed provider document counts as missing here and is replaced too. With no
    // replacement the issuer document stays empty and the note is still accepted.
    if (!prestador && emitida_pelo_prestador) prestador = emitente;
    nota.emitente_doc = prestador.value_or("");
    auto nome_prestador = texto_do_filho(prest, "xNome");
    if (!nome_prestador && emitida_pelo_prestador) nome_prestador = texto_do_filho(emit, "xNome");
    nota.emitente_nome = normalizar_texto(nome_prestador.value_or(""), 150);

    const pugi::xml_node toma = filho(inf_dps, "toma");
    const pugi::xml_node reg_trib = filho(prest, "regTrib");
    const auto op_simp_nac = texto_do_filho(reg_trib, "opSimpNac");
    // Translates opSimpNac into the CRT codes used by the NF-e; the numbers do not match one to
    // one, as "1" becomes 3. Other values, or none, leave `crt` unset.
    if (op_simp_nac == "1") {
        nota.crt = 3;
    } else if (op_simp_nac == "2") {
        nota.crt = 4;
    } else if (op_simp_nac == "3" || op_simp_nac == "4") {
        nota.crt = 1;
    }

    const pugi::xml_node serv = filho(inf_dps, "serv");
    if (!serv) return recusa("sem <serv>");
    const pugi::xml_node c_serv = filho(serv, "cServ");
    if (!c_serv) return recusa("sem <cServ>");

    // Tries the place of incidence in the IBSCBS group, then the one in infNFSe, then the place of
    // service, then that of emission. The first one present decides, so a malformed code refuses
    // the note without trying the next.
    auto municipio = texto_do_filho(filho(inf, "IBSCBS"), "cLocalidadeIncid");
    if (!municipio) municipio = texto_do_filho(inf, "cLocIncid");
    if (!municipio) municipio = texto_do_filho(filho(serv, "locPrest"), "cLocPrestacao");
    if (!municipio) municipio = texto_do_filho(inf_dps, "cLocEmi");
    auto municipio_lido = municipio ? digitos_exatos(*municipio, 7) : std::nullopt;
    if (!municipio_lido) return recusa("município da operação não informado");
    nota.municipio = std::move(*municipio_lido);
    // The state is derived from the municipality code and not read from the XML, so 7 digits that
    // lead to no state are refused here.
    const auto uf = dominio::uf_do_municipio(nota.municipio);
    if (!uf) return recusa("código de município inválido");
    nota.uf = std::string(uf->sigla);

    auto valor = valor_do_servico(filho(filho(inf_dps, "valores"), "vServPrest"));
    if (!valor) return valor.falha();
    auto descricao = campo_obrigatorio(c_serv, "xDescServ");
    if (!descricao) return descricao.falha();

    ItemNotaFiscal item;
    item.numero = 1;
    item.descricao = normalizar_texto(*descricao, 120);
    // A code of the wrong length or with other characters is left out, and the item is kept
    // without it.
    if (auto nbs = texto_do_filho(c_serv, "cNBS")) item.nbs = digitos_exatos(*nbs, 9);
    if (auto trib_nac = texto_do_filho(c_serv, "cTribNac"))
        item.ctribnac = digitos_exatos(*trib_nac, 6);
    auto grupo = ler_grupo_ibscbs_nfse(inf, inf_dps);
    if (!grupo) return grupo.falha();
    item.ibscbs = std::move(*grupo);
    item.valor = *valor;

    // A missing or unreadable series becomes 0 and is no reason to refuse, unlike in ler_nfe; the
    // key check above does not use it.
    nota.serie = static_cast<std::uint32_t>(
        dominio::ler_sem_sinal(texto_do_filho(inf_dps, "serie").value_or(""),
                               std::numeric_limits<std::uint32_t>::max())
            .value_or(0));
    nota.competencia = competencia->substr(0, 7);
    // The date has exactly 10 bytes, so "2025-03-01" becomes "2025-03-01T00:00:00-03:00", the
    // start of that day at a fixed offset.
    nota.fato_gerador = *competencia + "T00:00:00-03:00";
    // The taker is optional, and a malformed document counts as none.
    nota.destinatario_doc = documento_da_parte(toma);
    if (auto nome_tomador = texto_do_filho(toma, "xNome"))
        nota.destinatario_nome = normalizar_texto(*nome_tomador, 150);
    nota.ibscbs_regular = reg_trib && texto_do_filho(reg_trib, "regApIBSCBSSN") == "3";
    // With a single item, its value is also the note's total.
    nota.valor_total = *valor;
    nota.itens.push_back(std::move(item));
    return nota;
}

}  // namespace quorvel::integracoes::leitura
