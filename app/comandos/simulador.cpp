/*
 * Validates a simulator input, computes its tax scenarios and writes both as JSON for the screen
 * or for storage. Computing and saving share one path: simular runs validar_entrada and gives the
 * validated input to dominio::calcular_cenarios. Saving stores input and result as text, and
 * simulacao_abrir reads the input back with the same ler_entrada that serves the arguments, so
 * serializar_entrada must write only keys which that reader accepts. Opening a simulation shows
 * the stored result and computes nothing again.
 */
#include "app/comandos/simulador.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <span>

#include "app/estado/estado.hpp"
#include "app/servicos/auditar.hpp"
#include "app/servicos/autorizar.hpp"
#include "app/servicos/classificacoes.hpp"
#include "dados/simulacoes.hpp"
#include "dominio/json.hpp"

namespace quorvel::app {

namespace {

using dominio::Entrada;
using dominio::EntradaValidada;
using dominio::ou_nulo;
using dominio::Parametros;
using dominio::Permissao;
using dominio::ResultadoCenarios;
using nlohmann::ordered_json;

// Only the shape and the integer type are judged here; whether the rates make sense is left to
// validar_entrada.
Leitor<Parametros> ler_parametros() {
    using P = Parametros;
    const auto taxa = ler_inteiro<std::int64_t>();
    return ler_registro<P>("Parametros", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
                           {obrigatorio("cbs", &P::cbs, taxa), obrigatorio("ibs", &P::ibs, taxa),
                            obrigatorio("icms", &P::icms, taxa), obrigatorio("iss", &P::iss, taxa),
                            obrigatorio("encargos_folha", &P::encargos_folha, taxa),
                            obrigatorio("cpp_anexo_iv", &P::cpp_anexo_iv, taxa)});
}

// ordered_json keeps the order of insertion and this object ends up in the saved text, so moving
// these lines changes what is stored as well as what is shown.
ordered_json serializar_ano(const dominio::AnoCenario& a) {
    ordered_json j;
    j["ano"] = a.ano;
    j["das"] = a.das;
    j["cbs"] = a.cbs;
    j["ibs"] = a.ibs;
    j["icms_iss"] = a.icms_iss;
    j["irpj_csll"] = a.irpj_csll;
    j["encargos_folha"] = a.encargos_folha;
    j["total"] = a.total;
    j["credito_comprador"] = a.credito_comprador;
    j["custo_liquido"] = a.custo_liquido;
    return j;
}

ordered_json serializar_cenario(const dominio::Cenario& c) {
    ordered_json j;
    j["codigo"] = dominio::nome_regime_cenario(c.codigo);
    j["nome"] = c.nome;
    j["indisponivel"] = ou_nulo(c.indisponivel);
    // Set to an array before the loop, so a scenario without years gives [] and not null.
    j["anos"] = ordered_json::array();
    for (const auto& a : c.anos)
        j["anos"].push_back(serializar_ano(a));
    return j;
}

// Just the heading of a saved simulation: the list sends this alone, and simulacao_abrir adds
// `entrada` and `resultado` to it.
ordered_json serializar_salva(const dados::SimulacaoSalva& s) {
    ordered_json j;
    j["id"] = s.id;
    j["cliente_id"] = s.cliente_id;
    j["criado_por"] = s.criado_por;
    j["criado_em"] = s.criado_em;
    j["indicado_2027"] = s.indicado_2027;
    j["indicado_2033"] = s.indicado_2033;
    j["cclasstrib"] = ou_nulo(s.cclasstrib);
    j["versao_calculadora"] = ou_nulo(s.versao_calculadora);
    return j;
}

struct Simulacao {
    EntradaValidada validada;
    ResultadoCenarios resultado;
};

// The input is taken by value because validation may replace its reductions. It travels back with
// the result, so callers show and store the input that was really computed.
Resultado<Simulacao> simular(Estado& estado, Entrada entrada,
                             const std::optional<std::string>& cclasstrib) {
    auto validada = validar_entrada(estado, std::move(entrada), cclasstrib);
    if (!validada) return validada.falha();
    auto resultado = dominio::calcular_cenarios(validada->entrada);
    // `validada` is moved only now, after the calculation has read its input.
    return Simulacao{std::move(*validada), std::move(resultado)};
}

// The decoder's message for a stored text.
std::string mensagem_de_leitura(const ErroLeitura& erro) {
    // A failure at the top level has no path. Otherwise the path is joined with dots: the steps
    // "parametros" and "cbs" add " (em parametros.cbs)" to the reason.
    if (erro.caminho.empty()) return erro.motivo;
    return fmt::format("{} (em {})", erro.motivo, fmt::join(erro.caminho, "."));
}

}  // namespace

Leitor<Entrada> ler_entrada() {
    // Built on the first call and copied out on later ones; the language makes several threads
    // wait for that first initialization.
    static const Leitor<Entrada> leitor = [] {
        using E = Entrada;
        const auto inteiro = ler_inteiro<std::int64_t>();
        return ler_registro<E>(
            "Entrada", ChavesDesconhecidas::Recusar, FormaLista::Recusar,
            {obrigatorio("receita_anual", &E::receita_anual, inteiro),
             obrigatorio("folha_anual", &E::folha_anual, inteiro),
             obrigatorio("compras_creditaveis", &E::compras_creditaveis, inteiro),
             obrigatorio("percentual_b2b", &E::percentual_b2b, inteiro),
             obrigatorio("anexo", &E::anexo, ler_inteiro<std::uint8_t>()),
             obrigatorio("atividade", &E::atividade,
                         ler_enumeracao<dominio::Atividade>(
                             std::span<const std::string_view>(dominio::kNomesAtividade))),
             obrigatorio("reducao_cbs", &E::reducao_cbs, inteiro),
             obrigatorio("reducao_ibs", &E::reducao_ibs, inteiro),
             facultativo("parametros", &E::parametros, ler_parametros())});
    }();
    return leitor;
}

// `parametros` is written in full even when the caller left it out, so the defaults in force at
// saving time are fixed in the stored text and a later change of defaults doesn't alter an old
// simulation.
ordered_json serializar_entrada(const Entrada& e) {
    ordered_json p;
    p["cbs"] = e.parametros.cbs;
    p["ibs"] = e.parametros.ibs;
    p["icms"] = e.parametros.icms;
    p["iss"] = e.parametros.iss;
    p["encargos_folha"] = e.parametros.encargos_folha;
    p["cpp_anexo_iv"] = e.parametros.cpp_anexo_iv;
    ordered_json j;
    j["receita_anual"] = e.receita_anual;
    j["folha_anual"] = e.folha_anual;
    j["compras_creditaveis"] = e.compras_creditaveis;
    j["percentual_b2b"] = e.percentual_b2b;
    j["anexo"] = e.anexo;
    // The enumerator's value is the index into the table of names that the reader also uses, so
    // the names and the enumerators must stay in the same order.
    j["atividade"] = dominio::kNomesAtividade[static_cast<std::size_t>(e.atividade)];
    j["reducao_cbs"] = e.reducao_cbs;
    j["reducao_ibs"] = e.reducao_ibs;
    j["parametros"] = std::move(p);
    return j;
}

ordered_json serializar_resultado(const ResultadoCenarios& r) {
    ordered_json j;
    j["cenarios"] = ordered_json::array();
    for (const auto& c : r.cenarios)
        j["cenarios"].push_back(serializar_cenario(c));
    j["indicado_2027"] = dominio::nome_regime_cenario(r.indicado_2027);
    j["indicado_2033"] = dominio::nome_regime_cenario(r.indicado_2033);
    j["aliquota_efetiva_simples"] = ou_nulo(r.aliquota_efetiva_simples);
    j["virada_b2b_2033"] = ou_nulo(r.virada_b2b_2033);
    j["explicacao"] = r.explicacao;
    j["avisos"] = r.avisos;
    return j;
}

Resultado<EntradaValidada> validar_entrada(Estado& estado, Entrada entrada,
                                           const std::optional<std::string>& cclasstrib) {
    // Both optionals start empty and stay so when no code is given; null and the empty string
    // alike skip the classification.
    EntradaValidada validada{std::move(entrada), std::nullopt, std::nullopt};
    if (cclasstrib && !cclasstrib->empty()) {
        // The form is tested first so that a malformed code is refused without asking for the
        // list, which may mean a call to the calculator.
        if (!dominio::codigo_classificacao_valido(*cclasstrib))
            return falha(std::string(dominio::kTextoCclasstribInvalido));
        auto lista = listar_classificacoes(estado);
        if (!lista) return lista.falha();
        auto aplicada = dominio::aplicar_classificacao(validada.entrada, *cclasstrib, *lista);
        if (!aplicada) return aplicada.falha();
        validada = std::move(*aplicada);
    }
    // Comes after the classification so that it judges the reductions that will be used, not the
    // ones typed.
    if (auto valores = dominio::validar_valores(validada.entrada); !valores) return valores.falha();
    return validada;
}

RespostaComando simulador_calcular(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    // The four commands decode their arguments before they look at the user, so a malformed call
    // is refused for its form whoever makes it.
    auto lidos =
        argumentos.ler(obrigatorio("entrada", ler_entrada()), opcional("cclasstrib", ler_texto()));
    if (!lidos) return lidos.falha();
    auto& [entrada, cclasstrib] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::simular_reforma);
    if (!usuario) return usuario.falha();

    auto simulacao = simular(estado, std::move(entrada), cclasstrib);
    if (!simulacao) return simulacao.falha();
    ordered_json resposta;
    resposta["resultado"] = serializar_resultado(simulacao->resultado);
    // The input as validated, so the screen can show reductions that a classification has
    // replaced.
    resposta["entrada"] = serializar_entrada(simulacao->validada.entrada);
    resposta["versao_calculadora"] = ou_nulo(simulacao->validada.versao_calculadora);
    resposta["cclasstrib"] = ou_nulo(simulacao->validada.cclasstrib);
    return resposta;
}

RespostaComando simulacao_salvar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos =
        argumentos.ler(obrigatorio("clienteId", ler_inteiro<std::int64_t>()),
                       obrigatorio("entrada", ler_entrada()), opcional("cclasstrib", ler_texto()));
    if (!lidos) return lidos.falha();
    auto& [cliente_id, entrada, cclasstrib] = *lidos;

    // exigir_escrita instead of exigir_permissao because this command inserts a row; computing
    // alone doesn't.
    auto usuario = exigir_escrita(estado, Permissao::simular_reforma);
    if (!usuario) return usuario.falha();
    // Tested before simular, so a station doesn't ask for the classification list for a simulation
    // it can't save.
    if (papel_atual(*estado.estado_rede) == PapelRede::caixa)
        return falha(std::string(kTextoSimulacaoEstacao));

    auto simulacao = simular(estado, std::move(entrada), cclasstrib);
    if (!simulacao) return simulacao.falha();
    const auto& validada = simulacao->validada;
    const auto indicado_2027 =
        std::string(dominio::nome_regime_cenario(simulacao->resultado.indicado_2027));
    // The result is computed here and not accepted from the caller, so the stored result belongs
    // to the stored input. The two indicated regimes are also kept outside the result text, which
    // lets the list show them without parsing it. The values are matched by position and several
    // neighbours are strings, so a swapped pair would still compile.
    dados::NovaSimulacao nova{
        cliente_id,
        usuario->login,
        dominio::json_compacto(serializar_entrada(validada.entrada)),
        dominio::json_compacto(serializar_resultado(simulacao->resultado)),
        indicado_2027,
        std::string(dominio::nome_regime_cenario(simulacao->resultado.indicado_2033)),
        validada.cclasstrib,
        validada.versao_calculadora};
    auto id = dados::inserir_simulacao(*estado.banco, nova);
    if (!id) return id.falha();

    // Built after the insert because the audit needs the id of the new row.
    nlohmann::json detalhe;
    detalhe["cliente_id"] = cliente_id;
    detalhe["indicado_2027"] = indicado_2027;
    detalhe["simulacao_id"] = *id;
    if (auto auditado = auditar(estado, usuario->login, "simulacao_salva", detalhe); !auditado)
        return auditado.falha();
    return ordered_json(*id);
}

RespostaComando simulacoes_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("clienteId", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [cliente_id] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_clientes);
    if (!usuario) return usuario.falha();

    auto linhas = dados::listar_simulacoes(*estado.banco, cliente_id);
    if (!linhas) return linhas.falha();
    // A client with no saved simulations gives [], not null and not a failure.
    ordered_json resposta = ordered_json::array();
    for (const auto& s : *linhas)
        resposta.push_back(serializar_salva(s));
    return resposta;
}

RespostaComando simulacao_abrir(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
    auto lidos = argumentos.ler(obrigatorio("id", ler_inteiro<std::int64_t>()));
    if (!lidos) return lidos.falha();
    const auto [id] = *lidos;

    auto usuario = exigir_permissao(estado, Permissao::ver_clientes);
    if (!usuario) return usuario.falha();

    auto salva = dados::obter_simulacao(*estado.banco, id);
    if (!salva) return salva.falha();
    // The outer result is a database failure; the inner optional is empty when no row has this id.
    if (!*salva) return falha(std::string(kTextoSimulacaoNaoEncontrada));

    // Stored text that can't be read is reported as invalid data, in the wording of ErroDados, and
    // not as a bad argument.
    auto invalido = [](std::string mensagem) {
        return falha(dados::ErroDados::invalido(std::move(mensagem)).texto());
    };
    // Both texts are read before the reply is built. The input goes through the full reader, so a
    // missing or unknown key is refused with its path; the result only has to be valid JSON.
    auto texto_entrada = dominio::ler_json_estrito((*salva)->entrada);
    if (!texto_entrada) return invalido("entrada não é um JSON válido");
    auto entrada = ler_entrada()(*texto_entrada);
    if (!entrada) return invalido(mensagem_de_leitura(entrada.erro()));
    auto resultado = dominio::ler_json_estrito((*salva)->resultado);
    if (!resultado) return invalido("resultado não é um JSON válido");

    ordered_json resposta = serializar_salva((*salva)->cabecalho);
    // Written from the decoded input instead of the stored text, so a text without `parametros`
    // comes out with the defaults filled in.
    resposta["entrada"] = serializar_entrada(*entrada);
    // Read strictly above; kept in its stored member order.
    resposta["resultado"] = ordered_json::parse((*salva)->resultado);
    return resposta;
}

}  // namespace quorvel::app
