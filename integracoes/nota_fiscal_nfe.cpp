// Reading of an NF-e or NFC-e (infNFe) into the vault's model.
#include <pugixml.hpp>

#include <limits>
#include <unordered_set>

#include "integracoes/leitura_nota.hpp"

namespace quorvel::integracoes::leitura {

namespace {

using dominio::GrupoIbsCbs;
using dominio::ItemNotaFiscal;
using dominio::NotaFiscal;
using Tipo = ErroLeituraNota::Tipo;

// The rate is written as a percentage, and a percentage read at 4 places is already in parts per
// million: "0.1000" becomes 1000, that is 0.1%.
struct ParAliquotaValor {
    std::int64_t aliquota = 0;  // ppm
    std::int64_t valor = 0;     // centavos
};

// Both 0 when the subgroup is missing; otherwise the rate at 4 places and the value at 2.
Lido<ParAliquotaValor> par_aliquota_valor(const pugi::xml_node& pai, std::string_view grupo,
                                          std::string_view aliquota, std::string_view valor) {
    const pugi::xml_node subgrupo = filho(pai, grupo);
    ParAliquotaValor par;
    if (!subgrupo) return par;
    // Inside a subgroup that exists, a missing rate or value still gives 0, but a malformed one
    // refuses the whole document.
    auto p = decimal_opcional(subgrupo, aliquota, 4);
    if (!p) return p.falha();
    auto v = decimal_opcional(subgrupo, valor, 2);
    if (!v) return v.falha();
    par.aliquota = *p;
    par.valor = *v;
    return par;
}

// An item without IBSCBS succeeds with an empty optional. With IBSCBS but no gIBSCBS the group
// carries just its two codes, and the amounts are filled in only when gIBSCBS is there and every
// one of them has been read.
Lido<std::optional<GrupoIbsCbs>> ler_grupo_ibscbs_nfe(const pugi::xml_node& imposto) {
    const pugi::xml_node ibscbs = filho(imposto, "IBSCBS");
    if (!ibscbs) return std::optional<GrupoIbsCbs>();
    GrupoIbsCbs grupo;
    if (auto codigos = ler_cst_e_classificacao(ibscbs, grupo); !codigos) return codigos.falha();

    const pugi::xml_node g = filho(ibscbs, "gIBSCBS");
    if (!g) return std::optional<GrupoIbsCbs>(std::move(grupo));
    auto uf = par_aliquota_valor(g, "gIBSUF", "pIBSUF", "vIBSUF");
    if (!uf) return uf.falha();
    auto mun = par_aliquota_valor(g, "gIBSMun", "pIBSMun", "vIBSMun");
    if (!mun) return mun.falha();
    auto cbs = par_aliquota_valor(g, "gCBS", "pCBS", "vCBS");
    if (!cbs) return cbs.falha();
    auto base = decimal_opcional(g, "vBC", 2);
    if (!base) return base.falha();
    grupo.base = *base;
    grupo.p_ibs_uf = uf->aliquota;
    grupo.v_ibs_uf = uf->valor;
    grupo.p_ibs_mun = mun->aliquota;
    grupo.v_ibs_mun = mun->valor;
    grupo.p_cbs = cbs->aliquota;
    grupo.v_cbs = cbs->valor;
    return std::optional<GrupoIbsCbs>(std::move(grupo));
}

// `vistos` is shared by all items of one document and gathers their numbers, so the caller must
// pass the same set for each <det>.
Lido<ItemNotaFiscal> ler_item(const pugi::xml_node& det,
                              std::unordered_set<std::uint32_t>& vistos) {
    const pugi::xml_node prod = filho(det, "prod");
    if (!prod) return recusa("item sem <prod>");
    const auto n_item = atributo(det, "nItem");
    // The upper limit makes the later casts to 32 bits lossless; a missing nItem and an unreadable
    // one end in the same refusal.
    const auto numero =
        n_item ? dominio::ler_sem_sinal(*n_item, std::numeric_limits<std::uint32_t>::max())
               : std::nullopt;
    if (!numero) return recusa("item sem número");
    // A second item with the same number could never be stored: refuse the document alone.
    if (!vistos.insert(static_cast<std::uint32_t>(*numero)).second) return recusa("item repetido");

    ItemNotaFiscal item;
    item.numero = static_cast<std::uint32_t>(*numero);
    auto v_prod = campo_obrigatorio(prod, "vProd");
    if (!v_prod) return v_prod.falha();
    auto produto = ler_decimal(*v_prod, 2);
    if (!produto) return produto.falha();
    std::int64_t valor = *produto;
    // The item's value is vProd plus freight, insurance and other costs, less the discount, in
    // centavos: 100.00 with vFrete 10.00 and vDesc 5.50 gives 10000 + 1000 - 550 = 10450.
    // ler_decimal keeps each part below 10^15, so the sum cannot overflow.
    for (std::string_view parcela : {"vFrete", "vSeg", "vOutro", "vDesc"}) {
        auto lido = decimal_opcional(prod, parcela, 2);
        if (!lido) return lido.falha();
        valor += parcela == "vDesc" ? -*lido : *lido;
    }
    item.valor = valor;

    if (const pugi::xml_node imposto = filho(det, "imposto")) {
        auto grupo = ler_grupo_ibscbs_nfe(imposto);
        if (!grupo) return grupo.falha();
        item.ibscbs = std::move(*grupo);
    }
    // The description is required, while a missing NCM or CFOP below becomes an empty text and
    // does not refuse the item.
    auto descricao = campo_obrigatorio(prod, "xProd");
    if (!descricao) return descricao.falha();
    item.descricao = normalizar_texto(*descricao, 120);
    item.ncm = normalizar_texto(texto_do_filho(prod, "NCM").value_or(""), 8);
    item.cfop = normalizar_texto(texto_do_filho(prod, "CFOP").value_or(""), 4);
    return item;
}

// The key's cross-checks with the model, number, series and a 14-character issuer document.
bool chave_confere(const std::string& chave, std::uint8_t modelo, std::uint64_t numero,
                   std::uint32_t serie, const std::string& emitente) {
    // The offsets count from 0 in the key: issuer at 6 (14 characters), model at 20 (2), series at
    // 22 (3) and number at 25 (9). substr throws when it starts past the end, so the key must have
    // passed validar_chave_nfe before. The model must be below 100 to fit two digits.
    const char modelo_texto[3] = {static_cast<char>('0' + modelo / 10),
                                  static_cast<char>('0' + modelo % 10), '\0'};
    if (std::string_view(chave).substr(20, 2) != modelo_texto) return false;
    // Compared as numbers, because the key pads with zeros: "000001234" must match 1234. An
    // unreadable part yields an empty optional, which equals no number and so fails the check.
    const auto numero_chave = dominio::ler_sem_sinal(std::string_view(chave).substr(25, 9),
                                                     std::numeric_limits<std::uint64_t>::max());
    if (numero_chave != numero) return false;
    const auto serie_chave = dominio::ler_sem_sinal(std::string_view(chave).substr(22, 3),
                                                    std::numeric_limits<std::uint64_t>::max());
    if (serie_chave != serie) return false;
    // An issuer document of another length, such as an 11-digit CPF, is not compared and passes.
    return emitente.size() != 14 || std::string_view(chave).substr(6, 14) == emitente;
}

}  // namespace

// Reads the fields in a fixed order and returns at the first refusal, so the order decides which
// reason the user sees, and a partly filled nota never leaves the function.
Lido<NotaFiscal> ler_nfe(const pugi::xml_node& inf) {
    const pugi::xml_node ide = filho(inf, "ide");
    if (!ide) return recusa("sem <ide>");
    const pugi::xml_node emit = filho(inf, "emit");
    if (!emit) return recusa("sem <emit>");

    NotaFiscal nota;
    auto mod = campo_obrigatorio(ide, "mod");
    if (!mod) return mod.falha();
    const auto modelo = dominio::ler_sem_sinal(*mod, 255);
    // The model is tested before the key, so an unsupported document is reported as such and not
    // as a key mismatch. The limit of 255 above keeps the cast below lossless.
    if (!modelo || (*modelo != 55 && *modelo != 65)) return recusa(Tipo::ModeloNaoSuportado);
    nota.modelo = static_cast<std::uint8_t>(*modelo);

    // A missing Id becomes an empty text and goes through the same key validation as any other;
    // repeated "NFe" prefixes are all removed.
    std::string_view id = atributo(inf, "Id").value_or("");
    while (id.starts_with("NFe"))
        id.remove_prefix(3);
    auto chave = dominio::validar_chave_nfe(id);
    if (!chave) return recusa(Tipo::ChaveNaoConfere);
    nota.chave = std::move(*chave);

    // The CPF is consulted only when there is no CNPJ, and the text found is stored as it stands.
    auto emitente = texto_do_filho(emit, "CNPJ");
    if (!emitente) emitente = texto_do_filho(emit, "CPF");
    if (!emitente) return recusa("emitente sem CNPJ/CPF");
    nota.emitente_doc = std::move(*emitente);

    auto n_nf = campo_obrigatorio(ide, "nNF");
    if (!n_nf) return n_nf.falha();
    const auto numero = dominio::ler_sem_sinal(*n_nf, std::numeric_limits<std::uint64_t>::max());
    if (!numero) return recusa("número da nota inválido");
    nota.numero = *numero;
    auto serie_texto = campo_obrigatorio(ide, "serie");
    if (!serie_texto) return serie_texto.falha();
    const auto serie =
        dominio::ler_sem_sinal(*serie_texto, std::numeric_limits<std::uint32_t>::max());
    if (!serie) return recusa("série inválida");
    nota.serie = static_cast<std::uint32_t>(*serie);
    // Needs model, number, series and issuer already stored in `nota`, so it cannot move above
    // them.
    if (!chave_confere(nota.chave, nota.modelo, nota.numero, nota.serie, nota.emitente_doc))
        return recusa(Tipo::ChaveNaoConfere);

    auto dh_emi = campo_obrigatorio(ide, "dhEmi");
    if (!dh_emi) return dh_emi.falha();
    auto emitida_em = momento_de_emissao(*dh_emi);
    if (!emitida_em) return emitida_em.falha();
    nota.emitida_em = std::move(*emitida_em);

    const pugi::xml_node dest = filho(inf, "dest");
    // The recipient is optional: without <dest>, or with neither document in it, the note is still
    // accepted.
    if (dest) {
        nota.destinatario_doc = texto_do_filho(dest, "CNPJ");
        if (!nota.destinatario_doc) nota.destinatario_doc = texto_do_filho(dest, "CPF");
    }
    const pugi::xml_node ender_emit = filho(emit, "enderEmit");
    nota.uf = normalizar_texto(texto_do_filho(ender_emit, "UF").value_or(""), 2);

    // The place of the taxable event is taken from cMunFGIBS, else cMunFG, else the issuer's own
    // address. The first one present decides: if it is not exactly 7 digits the note is refused,
    // without trying the next.
    auto municipio = texto_do_filho(ide, "cMunFGIBS");
    if (!municipio) municipio = texto_do_filho(ide, "cMunFG");
    if (!municipio) municipio = texto_do_filho(ender_emit, "cMun");
    auto municipio_lido = municipio ? digitos_exatos(*municipio, 7) : std::nullopt;
    if (!municipio_lido) return recusa("município do fato gerador não informado");
    nota.municipio = std::move(*municipio_lido);

    const pugi::xml_node icms_tot = filho(filho(inf, "total"), "ICMSTot");
    // Missing totals are refused before any item is read, although vNF itself is only taken at the
    // end.
    if (!icms_tot) return recusa("sem totais");

    std::unordered_set<std::uint32_t> vistos;
    // Walks the direct children of infNFe and compares local names, so a namespace prefix on <det>
    // does not matter, and text or comment nodes are passed over.
    for (pugi::xml_node det = inf.first_child(); det; det = det.next_sibling()) {
        if (det.type() != pugi::node_element || nome_local(det) != "det") continue;
        // Tested before reading, so 990 items are accepted and the 991st is refused without being
        // parsed.
        if (nota.itens.size() == kItensMaximosNfe) return recusa("nota com itens demais");
        auto item = ler_item(det, vistos);
        if (!item) return item.falha();
        nota.itens.push_back(std::move(*item));
    }
    if (nota.itens.empty()) return recusa("nota sem itens");

    // momento_de_emissao has made sure that the text starts with a calendar date, so the first 7
    // bytes are year and month: "2025-03-01T10:00:00" gives "2025-03".
    nota.competencia = nota.emitida_em.substr(0, 7);
    nota.fato_gerador = nota.emitida_em;
    auto nome = campo_obrigatorio(emit, "xNome");
    if (!nome) return nome.falha();
    nota.emitente_nome = normalizar_texto(*nome, 150);
    if (auto nome_dest = texto_do_filho(dest, "xNome"))
        nota.destinatario_nome = normalizar_texto(*nome_dest, 150);
    // An unreadable CRT is ignored, unlike the number and series, which refuse the note.
    if (auto crt = texto_do_filho(emit, "CRT")) {
        if (auto lido = dominio::ler_sem_sinal(*crt, 255))
            nota.crt = static_cast<std::uint8_t>(*lido);
    }
    // The total is the one the document declares in vNF, not a sum of the item values worked out
    // above.
    auto v_nf = campo_obrigatorio(icms_tot, "vNF");
    if (!v_nf) return v_nf.falha();
    auto total = ler_decimal(*v_nf, 2);
    if (!total) return total.falha();
    nota.valor_total = *total;
    nota.ibscbs_regular = false;
    return nota;
}

}  // namespace quorvel::integracoes::leitura
