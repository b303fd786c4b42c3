/*
 * Talks to a calculator over plain HTTP on the loopback address and turns its JSON replies into
 * typed values. A caller fetches a body with consultar_calculadora or enviar_calculo, which both
 * go through pedir, and hands that body to one of the readers. A failed exchange comes back as a
 * user text, an unreadable body as none. The readers take members through membros and accept or
 * refuse a reply as a whole, so one bad element discards the entire list. Amounts are the
 * exception: ler_valor_calculadora turns what it cannot read into 0.
 */
#include "integracoes/calculadora.hpp"

#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>

#include "dominio/json.hpp"

namespace quorvel::integracoes {

namespace {

using nlohmann::json;
using Membros = std::vector<const json*>;

// Joins the parts as they come, with no escaping: `caminho` must start with "/" and a non-empty
// `consulta` must bring its own "?".
std::string endereco(std::uint16_t porta, std::string_view caminho, std::string_view consulta) {
    return "http://127.0.0.1:" + std::to_string(porta) + std::string(caminho) +
           std::string(consulta);
}

// Steps shared by the GET and the POST: transport, status, body, length.
Resultado<std::string> pedir(const PedidoHttp& pedido) {
    auto resposta = executar_http(pedido, cliente_http_calculadora());
    if (!resposta) {
        // There is no default, so a compiler that warns about incomplete switches points here when
        // FalhaHttp grows. The three cases that break share the text below.
        switch (resposta.erro()) {
            case FalhaHttp::ClienteIndisponivel:
                return falha(std::string(kTextoCalculadoraIndisponivel));
            case FalhaHttp::TamanhoDeclaradoExcessivo:
                return falha(std::string(kTextoCalculadoraGrandeDemais));
            case FalhaHttp::PedidoInvalido:
            case FalhaHttp::SemResposta:
            case FalhaHttp::CorpoInterrompido:
                break;
        }
        return falha(std::string(kTextoCalculadoraNaoRespondeu));
    }
    // The status is judged before the size of the received body, so an error reply with an
    // oversized body is reported as refused, not as too large.
    if (resposta->status < 200 || resposta->status > 299)
        return falha(std::string(kTextoCalculadoraRecusou));
    if (resposta->corpo_excessivo || resposta->corpo.size() > kLimiteRespostaCalculadora)
        return falha(std::string(kTextoCalculadoraGrandeDemais));
    return std::move(resposta->corpo);
}

// The named members of an object, or of an array holding them in the table's order (at least
// `minimo_lista` of them); nullptr for an absent one. None when the value is neither.
std::optional<Membros> membros(const json& valor, std::initializer_list<const char*> nomes,
                               std::size_t minimo_lista) {
    // On success the list has one entry per name, in the order of `nomes`, so callers index it
    // with constants without checking its size. The pointers lead into `valor`, which must outlive
    // them.
    Membros saida;
    if (valor.is_object()) {
        for (const char* nome : nomes) {
            auto achado = valor.find(nome);
            saida.push_back(achado == valor.end() ? nullptr : &*achado);
        }
        return saida;
    }
    if (valor.is_array()) {
        // With four names and a minimum of 3, as for a calculation object, arrays of 3 or 4
        // elements are taken and a missing fourth becomes nullptr; 2 or 5 elements are refused.
        if (valor.size() < minimo_lista || valor.size() > nomes.size()) return std::nullopt;
        for (std::size_t i = 0; i < nomes.size(); ++i)
            saida.push_back(i < valor.size() ? &valor[i] : nullptr);
        return saida;
    }
    return std::nullopt;
}

// An explicit JSON null counts the same as a missing member.
bool ausente(const json* m) {
    return m == nullptr || m->is_null();
}

// An optional text member: false when it holds another type.
bool texto(const json* m, std::optional<std::string>& saida) {
    // Success with `saida` left untouched: the field stays empty, which is not an error.
    if (ausente(m)) return true;
    if (!m->is_string()) return false;
    saida = m->get<std::string>();
    return true;
}

// Takes integers and fractions alike as double; a number written as a JSON text is refused.
bool numero(const json* m, std::optional<double>& saida) {
    if (ausente(m)) return true;
    if (!m->is_number()) return false;
    saida = m->get<double>();
    return true;
}

std::optional<json> documento(std::string_view corpo) {
    auto lido = dominio::ler_json_estrito(corpo);
    if (!lido) return std::nullopt;
    return std::move(*lido);
}

std::optional<ErroApi> ler_erro_api(const json& valor) {
    // The minimum equals the number of names, so the array form needs all three, while the object
    // form may lack any of them.
    auto m = membros(valor, {"code", "title", "detail"}, 3);
    if (!m) return std::nullopt;
    ErroApi erro;
    if (!texto((*m)[0], erro.code) || !texto((*m)[1], erro.title) || !texto((*m)[2], erro.detail))
        return std::nullopt;
    return erro;
}

std::optional<ObjetoApi> ler_objeto_api(const json& valor) {
    auto m = membros(valor, {"nObj", "estadoItem", "tribCalc", "erros"}, 3);
    if (!m) return std::nullopt;
    const auto [n_obj, estado, trib, erros] = std::tuple((*m)[0], (*m)[1], (*m)[2], (*m)[3]);
    ObjetoApi objeto;
    if (n_obj == nullptr) return std::nullopt;
    // The unsigned check keeps out negative numbers and those written with a fraction, such as
    // 1.0. The bound, the largest 32-bit value, keeps the cast from wrapping 4294967296 to 0.
    if (n_obj->is_number_unsigned() && n_obj->get<std::uint64_t>() <= 4'294'967'295u)
        objeto.n_obj = static_cast<std::uint32_t>(n_obj->get<std::uint64_t>());
    else
        return std::nullopt;
    if (estado == nullptr || !estado->is_string()) return std::nullopt;
    objeto.estado_item = estado->get<std::string>();
    const json* trib_calc = ausente(trib) ? nullptr : trib;
    objeto.v_ibs_uf = ler_valor_calculadora(trib_calc, "gIBSUF", "vIBSUF");
    objeto.v_ibs_mun = ler_valor_calculadora(trib_calc, "gIBSMun", "vIBSMun");
    objeto.v_cbs = ler_valor_calculadora(trib_calc, "gCBS", "vCBS");
    // Only a missing `erros` is tolerated, leaving the list empty. An explicit null is not an
    // array and refuses the object, unlike the optional members read by texto.
    if (erros != nullptr) {
        if (!erros->is_array()) return std::nullopt;
        for (const auto& e : *erros) {
            auto erro = ler_erro_api(e);
            if (!erro) return std::nullopt;
            objeto.erros.push_back(std::move(*erro));
        }
    }
    return objeto;
}

}  // namespace

OpcoesHttp cliente_http_calculadora() {
    OpcoesHttp opcoes;
    opcoes.tempo_total = std::chrono::seconds(15);
    opcoes.tempo_conexao = std::chrono::seconds(15);
    opcoes.somente_https = false;
    opcoes.max_redirecionamentos = 0;
    // The same limit that pedir checks again on the body it receives.
    opcoes.limite_corpo = kLimiteRespostaCalculadora;
    opcoes.ler_corpo_inteiro = true;
    opcoes.agente.clear();
    opcoes.sem_proxy = true;
    opcoes.sem_accept = true;
    return opcoes;
}

Resultado<std::string> consultar_calculadora(std::string_view caminho, std::string_view consulta,
                                             std::uint16_t porta) {
    PedidoHttp pedido;
    pedido.url = endereco(porta, caminho, consulta);
    return pedir(pedido);
}

Resultado<std::string> enviar_calculo(std::string corpo, std::uint16_t porta) {
    PedidoHttp pedido;
    pedido.metodo = "POST";
    pedido.url = endereco(porta, kCaminhoCalculo, {});
    pedido.cabecalhos = {{"Content-Type", "application/json"}};
    pedido.corpo = std::move(corpo);
    return pedir(pedido);
}

std::optional<VersaoApi> ler_versao_api(std::string_view corpo) {
    auto valor = documento(corpo);
    if (!valor) return std::nullopt;
    auto m = membros(*valor, {"versaoApp", "versaoDb", "dataVersaoDb"}, 3);
    if (!m) return std::nullopt;
    VersaoApi versao;
    if (!texto((*m)[0], versao.versao_app) || !texto((*m)[1], versao.versao_db) ||
        !texto((*m)[2], versao.data_versao_db))
        return std::nullopt;
    return versao;
}

// Only `codigo` is required, as a text; the other members may be null, or missing in the object
// form. An empty array gives an empty list, not none.
std::optional<std::vector<ClassificacaoApi>> ler_classificacoes_api(std::string_view corpo) {
    auto valor = documento(corpo);
    if (!valor || !valor->is_array()) return std::nullopt;
    std::vector<ClassificacaoApi> lista;
    for (const auto& item : *valor) {
        auto m = membros(item,
                         {"codigo", "descricao", "descricaoTratamentoTributario", "tipoAliquota",
                          "percentualReducaoCbs", "percentualReducaoIbsUf"},
                         6);
        if (!m) return std::nullopt;
        ClassificacaoApi c;
        const json* codigo = (*m)[0];
        if (codigo == nullptr || !codigo->is_string()) return std::nullopt;
        c.codigo = codigo->get<std::string>();
        if (!texto((*m)[1], c.descricao) || !texto((*m)[2], c.descricao_tratamento) ||
            !texto((*m)[3], c.tipo_aliquota) || !numero((*m)[4], c.reducao_cbs) ||
            !numero((*m)[5], c.reducao_ibs))
            return std::nullopt;
        lista.push_back(std::move(c));
    }
    return lista;
}

std::optional<std::vector<ObjetoApi>> ler_resposta_calculo(std::string_view corpo) {
    auto valor = documento(corpo);
    if (!valor) return std::nullopt;
    // The array form applies here too: in a body such as [[...]] the inner array is read as
    // `objetos`.
    auto m = membros(*valor, {"objetos"}, 1);
    if (!m || (*m)[0] == nullptr || !(*m)[0]->is_array()) return std::nullopt;
    std::vector<ObjetoApi> objetos;
    for (const auto& item : *(*m)[0]) {
        auto objeto = ler_objeto_api(item);
        if (!objeto) return std::nullopt;
        objetos.push_back(std::move(*objeto));
    }
    return objetos;
}

// Walks four steps down from `trib_calc`, each of which must be an object holding the next, then
// works on the digits themselves so that no floating-point rounding touches the amount. "1234.567"
// gives 1234 * 100 + 5 * 10 + 6 = 123456, "12.5" gives 1250 and "7." gives 700. A sign, an empty
// integer part or a second point gives 0.
std::int64_t ler_valor_calculadora(const json* trib_calc, std::string_view grupo,
                                   std::string_view valor) {
    const json* atual = trib_calc;
    for (std::string_view passo :
         {std::string_view("IBSCBS"), std::string_view("gIBSCBS"), grupo, valor}) {
        if (atual == nullptr || !atual->is_object()) return 0;
        auto achado = atual->find(std::string(passo));
        if (achado == atual->end()) return 0;
        atual = &*achado;
    }
    if (!atual->is_string()) return 0;
    const std::string& t = atual->get_ref<const std::string&>();
    const auto ponto = t.find('.');
    const std::string_view inteiro = std::string_view(t).substr(0, ponto);
    const std::string_view fracao =
        ponto == std::string::npos ? std::string_view() : std::string_view(t).substr(ponto + 1);
    auto so_digitos = [](std::string_view s) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    // Thirteen digits keep the sum well inside 64 bits: the largest result is 999999999999999. An
    // empty fraction passes so_digitos, which is how whole amounts get through.
    if (inteiro.empty() || inteiro.size() > 13 || !so_digitos(inteiro) || !so_digitos(fracao))
        return 0;
    std::int64_t centavos = 0;
    for (char c : inteiro)
        centavos = centavos * 10 + (c - '0');
    centavos *= 100;
    if (fracao.size() > 0) centavos += (fracao[0] - '0') * 10;
    if (fracao.size() > 1) centavos += fracao[1] - '0';
    return centavos;
}

}  // namespace quorvel::integracoes
