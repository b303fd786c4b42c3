/*
 * Answers the requests of the office's stations, from first pairing to catalogue download. Pairing
 * takes two requests: parear_inicio() turns an attempt at the code into a derived key stored under
 * a session id, and parear_confirmar() takes that entry out, checks the proof and stores the
 * station. The code slot and the pending pairings are shared by all requests, each behind its own
 * lock. The other three handlers begin with reconhecer_estacao() and go no further when it fails.
 */
#include "rede/rotas.hpp"

#include <nlohmann/json.hpp>
#include <utility>

#include "dados/auditoria.hpp"
#include "dominio/hash.hpp"
#include "dominio/json.hpp"
#include "dominio/rede.hpp"
#include "dominio/texto.hpp"
#include "dominio/uuid.hpp"
#include "rede/mensagens.hpp"
#include "rede/spake2.hpp"
#include "so/relogio.hpp"

namespace quorvel::rede {

namespace {

using Instante = std::chrono::steady_clock::time_point;

constexpr std::size_t kMaximoNomeCaixa = 40;

// The returned reference is good only while the state's context keeps its clock; without one
// there, the system clock is used.
const base::Relogio& relogio_de(const EstadoRoteador& estado) {
    return estado.contexto->relogio ? *estado.contexto->relogio : so::relogio_do_sistema();
}

RespostaRede erro_servidor() {
    return resposta_erro({500, std::string(kTextoErroServidor)});
}

// Whole seconds from `de` to `ate`.
std::int64_t idade(Instante de, Instante ate) {
    // Fractions are cut off: 59.9 seconds count as 59 and are still under a limit of 60.
    return std::chrono::duration_cast<std::chrono::seconds>(ate - de).count();
}

// Step 3 of a start: spends one attempt of a usable code and copies it; empties a spent or
// expired slot. None without a usable code (an unusable lock included).
std::optional<std::string> gastar_tentativa(EstadoServidor& servidor, Instante agora) {
    auto guarda = servidor.codigo.travar();
    if (!guarda) return std::nullopt;
    auto& slot = **guarda;
    if (!slot) return std::nullopt;
    if (agora >= slot->expira_em || slot->tentativas == 0) {
        slot.reset();
        return std::nullopt;
    }
    // The last attempt leaves the slot in place with 0 left; the next start finds it so and
    // empties it. A pairing begun with that last attempt can still be confirmed, since it no
    // longer needs the slot.
    --slot->tentativas;
    return slot->texto;
}

void limpar_codigo(EstadoServidor& servidor) {
    if (auto guarda = servidor.codigo.travar()) (*guarda)->reset();
}

}  // namespace

std::optional<std::string> nome_caixa_valido(std::string_view nome) {
    std::string aparado = dominio::aparar(nome);
    // The limit counts characters, not bytes, so an accented letter counts once. Inner spaces
    // stay: " Caixa 1 " becomes "Caixa 1", 7 characters.
    const std::u32string caracteres = dominio::caracteres(aparado);
    if (caracteres.empty() || caracteres.size() > kMaximoNomeCaixa) return std::nullopt;
    for (char32_t c : caracteres)
        if (!dominio::e_alfanumerico(c) && c != U' ' && c != U'-' && c != U'_') return std::nullopt;
    return aparado;
}

// The server remembers a recognised peer for as long as its connection lasts, so this lookup on
// each request is what turns away a station removed in the meantime.
Resultado<dados::EstacaoAtiva, RespostaErro> reconhecer_estacao(dados::Banco& banco,
                                                                const Par& par) {
    auto achada = dados::buscar_estacao_ativa(banco, par.impressao);
    if (!achada) return falha_de(RespostaErro{500, std::string(kTextoErroServidor)});
    // Two levels: the outer value is missing when the lookup failed, the inner one when no live
    // station has this certificate.
    if (!*achada) return falha_de(RespostaErro{401, ErroRede(ErroRede::Tipo::NaoPareada).texto()});
    // The contact is a record only: the request is served even when it can't be written.
    (void)dados::registrar_contato_estacao(banco, (*achada)->id, par.ip);
    return std::move(**achada);
}

RespostaRede parear_inicio(const EstadoRoteador& estado, const Par& par, std::string corpo) {
    auto pedido = ler_pedido_inicio(corpo);
    if (!pedido) return resposta_ilegivel(pedido.erro());
    auto nome = nome_caixa_valido(pedido->nome_caixa);
    if (!nome) return resposta_erro(erro_pedido_invalido());
    auto msg = decodificar_hex_campo(pedido->msg);
    if (!msg) return resposta_erro(msg.erro());

    const base::Relogio& relogio = relogio_de(estado);
    // Spent only after the name and the message have been read, so a malformed request costs no
    // attempt. Whatever fails from here on, a bad exchange message or a full waiting list
    // included, has cost one.
    auto codigo = gastar_tentativa(*estado.servidor, relogio.agora_monotonico());
    if (!codigo) return resposta_erro(erro_codigo_recusado());

    const EstadoSpake spake = iniciar_spake_servidor(*codigo);
    // A wrong code isn't noticed here: the two sides merely derive different keys, and the
    // station's proof then fails in parear_confirmar().
    const auto chave = spake.concluir(*msg);
    if (!chave) return resposta_erro(erro_pedido_invalido());
    std::string sessao = dominio::texto_uuid(dominio::novo_uuid_v7(relogio));

    {
        auto guarda = estado.servidor->pendentes.travar();
        if (!guarda) return erro_servidor();
        auto& pendentes = **guarda;
        const Instante agora = relogio.agora_monotonico();
        // Expired entries go before the count, so they don't hold places. Count and insertion
        // happen under the same lock, which keeps the limit exact: with 8 live entries, the ninth
        // start gets 429.
        std::erase_if(pendentes, [&](const auto& p) {
            return idade(p.second.criado, agora) >= kVidaPareamento.count();
        });
        if (pendentes.size() >= kMaximoPendentes)
            return resposta_erro({429, std::string(kTextoMuitosPareamentos)});
        // The session id is copied as the key because the reply below still needs it.
        pendentes[sessao] = PareamentoPendente{*chave, std::move(*nome), par.impressao, agora};
    }
    return resposta_json(
        escrever(RespostaInicio{std::move(sessao), dominio::hex(spake.mensagem())}));
}

RespostaRede parear_confirmar(const EstadoRoteador& estado, const Par& par, std::string corpo) {
    auto pedido = ler_pedido_confirmar(corpo);
    if (!pedido) return resposta_ilegivel(pedido.erro());
    auto prova = decodificar_hex_campo(pedido->prova);
    if (!prova) return resposta_erro(prova.erro());

    std::optional<PareamentoPendente> pendente;
    {
        auto guarda = estado.servidor->pendentes.travar();
        if (!guarda) return erro_servidor();
        auto& pendentes = **guarda;
        if (auto achado = pendentes.find(pedido->sessao); achado != pendentes.end()) {
            // Taken out before the proof is checked, so a wrong proof ends the session and another
            // guess needs a new start, which spends another attempt. A proof that isn't valid
            // hexadecimal was refused earlier and leaves the entry alone.
            pendente = std::move(achado->second);
            pendentes.erase(achado);
        }
    }
    if (!pendente) return resposta_erro(erro_codigo_recusado());
    const base::Relogio& relogio = relogio_de(estado);
    // The age is tested here too, because expired entries are swept only when another pairing
    // starts. All these failures get the same reply as an unknown session.
    if (pendente->impressao != par.impressao ||
        idade(pendente->criado, relogio.agora_monotonico()) >= kVidaPareamento.count() ||
        !conferir_prova(pendente->chave, LadoPareamento::caixa, estado.servidor->impressao,
                        par.impressao, *prova))
        return resposta_erro(erro_codigo_recusado());

    // Consumed before the insertion: if the database refuses the station, pairing again takes a
    // new code.
    limpar_codigo(*estado.servidor);
    const std::string id = dominio::texto_uuid(dominio::novo_uuid_v7(relogio));
    dados::Banco& banco = *estado.contexto->banco;
    if (auto inserida =
            dados::inserir_estacao(banco, id, pendente->nome_caixa, par.impressao, par.ip);
        !inserida)
        return resposta_erro({409, inserida.erro().texto()});

    nlohmann::ordered_json detalhe;
    detalhe["estacao"] = id;
    detalhe["impressao"] = dominio::impressao_curta(par.impressao);
    detalhe["ip"] = par.ip;
    detalhe["nome"] = pendente->nome_caixa;
    // The station is paired whether or not the entry can be appended.
    (void)dados::registrar_auditoria(banco, "rede", estado.contexto->computador, "caixa_pareado",
                                     dominio::json_compacto(detalhe));

    // Key and fingerprints go in the same order as in the check above; only the side differs, and
    // it sets the server's proof apart from the station's.
    const Prova nossa = calcular_prova(pendente->chave, LadoPareamento::servidor,
                                       estado.servidor->impressao, par.impressao);
    return resposta_json(
        escrever(RespostaConfirmar{id, estado.servidor->nome, dominio::hex(nossa)}));
}

RespostaRede saudar_estacao(const EstadoRoteador& estado, const Par& par, std::string) {
    auto estacao = reconhecer_estacao(*estado.contexto->banco, par);
    if (!estacao) return resposta_erro(estacao.erro());
    return resposta_json(escrever(RespostaOla{estado.servidor->nome, estacao->id, estacao->nome}));
}

RespostaRede receber_lote(const EstadoRoteador& estado, const Par& par, std::string corpo) {
    auto estacao = reconhecer_estacao(*estado.contexto->banco, par);
    if (!estacao) return resposta_erro(estacao.erro());
    // Read after recognition, so an unknown peer gets 401 whatever its body holds.
    auto ate_seq = ler_pedido_lote(corpo);
    if (!ate_seq) return resposta_erro(ate_seq.erro());
    return resposta_json(escrever_resposta_lote(*ate_seq));
}

RespostaRede entregar_catalogo(const EstadoRoteador& estado, const Par& par, std::string corpo) {
    dados::Banco& banco = *estado.contexto->banco;
    auto estacao = reconhecer_estacao(banco, par);
    if (!estacao) return resposta_erro(estacao.erro());
    const std::int64_t da_estacao = ler_pedido_catalogo(corpo);
    // The version is read before the catalogue is built. A change in between sends newer content
    // under the older number, and the next request fetches it again; the other order could leave
    // old content under the new number.
    auto atual = dados::ler_versao_catalogo(banco);
    if (!atual) return resposta_erro({409, atual.erro().texto()});
    std::optional<std::string> catalogo;
    // Any difference sends the catalogue, even when the station's number is the higher one. With
    // equal numbers the reply carries only the version.
    if (*atual != da_estacao) {
        auto montado = dados::montar_catalogo(banco);
        if (!montado) return resposta_erro({409, montado.erro().texto()});
        catalogo = std::move(*montado);
    }
    // Read back and written again, the reply's members come out in byte order of their names.
    const auto valor =
        nlohmann::json::parse(escrever_resposta_catalogo(*atual, catalogo), nullptr, false);
    // The parse was told not to throw, so bad text shows up as a discarded value.
    if (valor.is_discarded()) return resposta_erro({409, "catálogo ilegível"});
    return resposta_json(dominio::json_compacto(valor));
}

std::vector<Rota> rotas_do_servidor() {
    // The first flag asks for a JSON content type, the second for a paired station. The pairing
    // routes leave the second out, since their caller isn't stored yet.
    return {
        {MetodoRede::post, "/v1/parear/inicio", parear_inicio, true},
        {MetodoRede::post, "/v1/parear/confirmar", parear_confirmar, true},
        {MetodoRede::get, "/v1/ola", saudar_estacao, false, true},
        {MetodoRede::post, "/v1/sinc/enviar", receber_lote, false, true},
        {MetodoRede::post, "/v1/sinc/receber", entregar_catalogo, false, true},
    };
}

}  // namespace quorvel::rede
