/*
 * Prepares the request for the tax calculator and judges its answer against the invoice.
 * pedido_calculadora writes the items that carry an IBS/CBS group as JSON, and conferir_item later
 * finds the returned object with the same item number and compares three tax amounts. The outcome
 * is a compact JSON text whose "situacao" is ok, divergente, sem_grupo, nao_calculado or erro. No
 * state is kept between the two steps: the item number is the link.
 */
#include "integracoes/conferencia.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

#include "dominio/json.hpp"
#include "dominio/regras_texto.hpp"
#include "dominio/texto.hpp"

namespace quorvel::integracoes {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// "inteiro.fração" of a fixed-point value (fraction zero-padded to `casas`), read as a double;
// the JSON writer then gives its shortest form that reads back the same.
double numero_decimal(std::int64_t valor, std::int64_t escala, std::size_t casas) {
    // The padding keeps the value right: 1205 at scale 100 leaves remainder 5, which must become
    // "12.05" and not "12.5". Expects a value of zero or more, since a negative remainder would
    // put its sign inside the fraction.
    std::string fracao = std::to_string(valor % escala);
    if (fracao.size() < casas) fracao.insert(0, casas - fracao.size(), '0');
    const std::string texto = std::to_string(valor / escala) + "." + fracao;
    return std::strtod(texto.c_str(), nullptr);
}

double reais(std::int64_t centavos) {
    return numero_decimal(centavos, 100, 2);
}

// Here 10,000 units make 1 percent, so 88,000 gives "8.8000", read as 8.8.
double percentual(std::int64_t ppm) {
    return numero_decimal(ppm, 10'000, 4);
}

// None means the item has no group and stays out of the request. The plain json type sorts its
// keys, so the order of the assignments does not reach the text.
std::optional<json> item_calculadora(const dominio::ItemNotaFiscal& item, bool com_aliquotas) {
    if (!item.ibscbs) return std::nullopt;
    const dominio::GrupoIbsCbs& g = *item.ibscbs;
    json j;
    if (com_aliquotas) {
        // A braced list of pairs that each begin with a string becomes a JSON object, not an
        // array.
        j["aliquotasNominais"] = {{"cbs", percentual(g.p_cbs)},
                                  {"ibsEstadual", percentual(g.p_ibs_uf)},
                                  {"ibsMunicipal", percentual(g.p_ibs_mun)}};
    }
    j["baseCalculo"] = reais(g.base);
    j["cClassTrib"] = g.cclasstrib;
    j["cst"] = g.cst;
    if (item.nbs)
        j["nbs"] = *item.nbs;
    else
        j["ncm"] = item.ncm;
    j["numero"] = item.numero;
    return j;
}

std::string veredito_simples(std::string_view situacao) {
    ordered_json v;
    v["situacao"] = situacao;
    return dominio::json_compacto(v);
}

// Tolerates one unit of rounding either way: 1000 agrees with 999 and 1001, but not with 1002.
bool concorda(std::int64_t calculado, std::int64_t documento) {
    const std::int64_t diferenca = calculado - documento;
    return diferenca >= -1 && diferenca <= 1;
}

}  // namespace

std::optional<std::string> pedido_calculadora(const dominio::NotaFiscal& nota) {
    // Nominal rates are sent only for taxable events from 2027 on; the year applies to the invoice
    // as a whole.
    const bool com_aliquotas = dominio::ano_de_texto(nota.fato_gerador) >= 2027;
    json itens = json::array();
    for (const auto& item : nota.itens)
        if (auto j = item_calculadora(item, com_aliquotas)) itens.push_back(std::move(*j));
    const auto municipio =
        dominio::ler_sem_sinal(nota.municipio, std::numeric_limits<std::uint32_t>::max());
    // There is no request when no item has a group or the municipality does not read as an
    // unsigned 32-bit number.
    if (itens.empty() || !municipio) return std::nullopt;
    json pedido;
    pedido["dhFatoGerador"] = nota.fato_gerador;
    pedido["id"] = nota.chave;
    pedido["itens"] = std::move(itens);
    pedido["municipio"] = *municipio;
    pedido["uf"] = nota.uf;
    pedido["versao"] = "1.0.0";
    return dominio::json_compacto(pedido);
}

std::string veredito_sem_grupo() {
    return veredito_simples("sem_grupo");
}

bool veredito_ok(std::string_view texto) {
    // Compares the exact text that veredito_simples("ok") produces, so a change to its key or to
    // the compact format must be made here too.
    return texto == R"({"situacao":"ok"})";
}

// The texts are taken by value because they are shortened in place; montar captures them by
// reference and so sees each cut. The code is never cut, so a long one can leave the result above
// the limit.
std::string veredito_erro(std::string codigo, std::string titulo, std::string detalhe) {
    auto montar = [&] {
        ordered_json v;
        v["situacao"] = "erro";
        v["codigo"] = codigo;
        v["titulo"] = titulo;
        v["detalhe"] = detalhe;
        return dominio::json_compacto(v);
    };
    std::string texto = montar();
    // Quotes and backslashes take two characters each once escaped: the source texts are cut,
    // never the escaped text, the detail first and then the title.
    for (std::string* campo : {&detalhe, &titulo}) {
        std::size_t tamanho = dominio::contar_caracteres(texto);
        while (tamanho > kLimiteVeredito && !campo->empty()) {
            // A source character takes one or two characters of the text, so cutting half the
            // excess (at least one) never cuts more than needed.
            const std::size_t atual = dominio::contar_caracteres(*campo);
            // With an excess of 5 and plain letters the cuts are 2, 1, 1 and 1. The minimum of one
            // makes the loop end.
            const std::size_t corte = std::max<std::size_t>(1, (tamanho - kLimiteVeredito) / 2);
            *campo = dominio::primeiros_caracteres(*campo, atual > corte ? atual - corte : 0);
            texto = montar();
            tamanho = dominio::contar_caracteres(texto);
        }
    }
    return texto;
}

std::string conferir_item(const dominio::ItemNotaFiscal& item,
                          const std::vector<ObjetoApi>& objetos) {
    if (!item.ibscbs) return veredito_sem_grupo();
    // If several objects carry the same number, the first one counts.
    const auto objeto = std::find_if(objetos.begin(), objetos.end(),
                                     [&](const ObjetoApi& o) { return o.n_obj == item.numero; });
    ordered_json v;
    if (objeto == objetos.end()) {
        v["situacao"] = "nao_calculado";
        v["motivo"] = "A calculadora não devolveu este item.";
        return dominio::json_compacto(v);
    }
    const std::string& estado = objeto->estado_item;
    if (estado == "CALCULADO" || estado == "CALCULO_SIMULADO") {
        const dominio::GrupoIbsCbs& g = *item.ibscbs;
        if (concorda(objeto->v_ibs_uf, g.v_ibs_uf) && concorda(objeto->v_ibs_mun, g.v_ibs_mun) &&
            concorda(objeto->v_cbs, g.v_cbs))
            return veredito_simples("ok");
        // The amounts reported are the calculator's, not the invoice's.
        v["situacao"] = "divergente";
        v["v_ibs_uf"] = objeto->v_ibs_uf;
        v["v_ibs_mun"] = objeto->v_ibs_mun;
        v["v_cbs"] = objeto->v_cbs;
        return dominio::json_compacto(v);
    }
    if (estado == "INCONSISTENCIA_ENTRADA") {
        // Only the first error is reported. An empty list is replaced by a default ErroApi, so
        // front() is never called on it.
        const ErroApi primeiro = objeto->erros.empty() ? ErroApi{} : objeto->erros.front();
        return veredito_erro(dominio::limitar_texto(primeiro.code.value_or(""), 20),
                             dominio::limitar_texto(primeiro.title.value_or(""), 120),
                             dominio::limitar_texto(primeiro.detail.value_or(""), 400));
    }
    // Any other state ends here and serves as its own reason, with underscores turned into spaces.
    std::string motivo = estado;
    std::replace(motivo.begin(), motivo.end(), '_', ' ');
    v["situacao"] = "nao_calculado";
    v["motivo"] = dominio::limitar_texto(motivo, 60);
    return dominio::json_compacto(v);
}

}  // namespace quorvel::integracoes
