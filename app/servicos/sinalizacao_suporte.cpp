/*
 * Carries the signalling of a screen-sharing support session: it works out which monitor is
 * shared, sends the offer to the support service and brings back the session's status and answer.
 * Session data is touched in short blocks under travar_sessao, closed before the service is called
 * or sincronizar_suporte runs, which takes that same lock. A status call copies the session's id
 * first and applies the reply with it.
 */
#include "app/servicos/sinalizacao_suporte.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/estado/aplicacao.hpp"
#include "app/servicos/suporte.hpp"
#include "dominio/texto.hpp"
#include "plataforma/cliente.hpp"

namespace quorvel::app {

namespace {

constexpr std::size_t kMinimoSdp = 50;
constexpr std::size_t kMaximoSdp = 14000;

// A size above 2147483647 becomes 0 instead of wrapping to a negative number, so it matches no
// real monitor in achar_monitor.
std::int32_t dimensao(std::uint32_t v) {
    return v > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())
               ? 0
               : static_cast<std::int32_t>(v);
}

// The display index a track label such as "screen:1:0" names.
std::optional<std::uint32_t> indice_do_rotulo(std::string_view rotulo) {
    std::vector<std::string_view> partes;
    for (std::size_t inicio = 0;;) {
        const std::size_t fim = rotulo.find(':', inicio);
        partes.push_back(rotulo.substr(inicio, fim == std::string_view::npos ? fim : fim - inicio));
        if (fim == std::string_view::npos) break;
        inicio = fim + 1;
    }
    // At least three parts, so partes[1] exists: "screen:1" is refused, while whatever follows the
    // number is ignored.
    if (partes.size() < 3 || partes[0] != "screen") return std::nullopt;
    std::string_view numero = partes[1];
    if (numero.starts_with('+')) numero.remove_prefix(1);
    if (numero.empty()) return std::nullopt;
    std::uint64_t valor = 0;
    for (char c : numero) {
        if (c < '0' || c > '9') return std::nullopt;
        valor = valor * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so valor is at most 4294967295 before the next multiplication
        // by ten and the 64 bits never overflow; "4294967296" gives none.
        if (valor > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(valor);
}

// Ignores case for A to Z only; other bytes must be equal. The sizes are compared first because
// std::equal reads as many characters of b as a has.
bool mesmo_nome(std::string_view a, std::string_view b) {
    const auto minuscula = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return minuscula(x) == minuscula(y);
           });
}

InstanteSuporte agora(Estado& estado) {
    return estado.relogio.agora_monotonico();
}

}  // namespace

// Both limits are inclusive and count characters, not bytes. The line break is part of the prefix,
// so a text starting with "v=01" is refused.
bool sdp_valida(std::string_view sdp) {
    const std::size_t n = dominio::contar_caracteres(sdp);
    return n >= kMinimoSdp && n <= kMaximoSdp &&
           (sdp.starts_with("v=0\r\n") || sdp.starts_with("v=0\n"));
}

std::optional<StatusPedido> status_da_resposta(const nlohmann::json& r) {
    if (!r.is_object()) return std::nullopt;
    auto status = r.find("status");
    if (status == r.end() || !status->is_string()) return std::nullopt;
    return ler_status_pedido(status->get_ref<const std::string&>());
}

std::optional<MonitorCapturado> achar_monitor(const std::vector<so::Monitor>& monitores,
                                              std::string_view superficie, std::string_view rotulo,
                                              std::int32_t largura, std::int32_t altura) {
    if (superficie != "monitor") return std::nullopt;
    // The size isn't compared for a lone monitor: a whole-screen capture can show no other.
    if (monitores.size() == 1) return monitores[0].area;
    std::vector<const so::Monitor*> candidatos;
    for (const so::Monitor& m : monitores)
        if (m.area.largura == largura && m.area.altura == altura) candidatos.push_back(&m);
    if (candidatos.empty()) return std::nullopt;
    if (candidatos.size() == 1) return candidatos[0]->area;
    // Several of the same size: the label names the display's index in the system's order.
    auto indice = indice_do_rotulo(rotulo);
    // The index counts all monitors, not only the candidates. With two of 1920x1080 at 0 and 2 and
    // one of 2560x1440 at 1, a 1920x1080 capture labelled "screen:2:0" gives the one at 2;
    // labelled "screen:1:0" it gives none when the name at 1 belongs to no candidate.
    if (!indice || *indice >= monitores.size()) return std::nullopt;
    const std::string& nome = monitores[*indice].nome;
    for (const so::Monitor* m : candidatos)
        if (mesmo_nome(m->nome, nome)) return m->area;
    return std::nullopt;
}

Resultado<bool> descrever_captura(Aplicacao& app, Estado& estado, const CapturaTela& c) {
    const auto monitor =
        achar_monitor(app.dispositivos.monitores->listar(), limpar_texto_suporte(c.superficie, 20),
                      limpar_texto_suporte(c.rotulo, 120), dimensao(c.largura), dimensao(c.altura));
    {
        auto dados = travar_sessao(*estado.estado_suporte);
        if (auto trocado = trocar_monitor(*dados, monitor); !trocado)
            return falha(std::string(texto_erro_sessao(trocado.erro())));
    }
    sincronizar_suporte(app);
    return monitor.has_value();
}

Resultado<void> relatar_oferta(Estado& estado, std::string sdp) {
    if (!sdp_valida(sdp)) return falha(std::string(kTextoSdpInvalida));
    EstadoSuporte& suporte = *estado.estado_suporte;
    dominio::Uuid id{};
    {
        auto dados = travar_sessao(suporte);
        if (dados->sessao_suporte.fase != FaseSuporte::aceito)
            return falha(std::string(texto_erro_sessao(ErroSessaoSuporte::SemSessao)));
        id = dados->sessao_suporte.id;
    }
    auto vez = suporte.chamadas.esperar_vez();
    auto chamada = chamar_suporte(estado, AcaoSuporte::oferta(id, std::move(sdp)));
    if (!chamada) return chamada.falha();
    return {};
}

// A failed call or an unreadable reply returns before aplicar_status, so this call leaves the
// local session as it was.
Resultado<EstadoAtendimento> consultar_atendimento(Aplicacao& app, Estado& estado) {
    EstadoSuporte& suporte = *estado.estado_suporte;
    auto id = id_sessao_atual(suporte);
    if (!id) return EstadoAtendimento{StatusPedido::encerrado, std::nullopt};
    StatusPedido status{};
    std::optional<std::string> sdp;
    {
        auto vez = suporte.chamadas.esperar_vez();
        auto chamada = chamar_suporte(estado, AcaoSuporte::com_id("estado", *id));
        if (!chamada) return chamada.falha();
        const nlohmann::json& r = *chamada;
        auto lido = status_da_resposta(r);
        if (!lido) return falha(std::string(plataforma::kTextoRespostaInesperada));
        status = *lido;
        // status_da_resposta already proved r an object. An absent or null answer is no error and
        // leaves sdp empty; the text is copied because the reply ends with this block.
        if (auto rr = r.find("resposta"); rr != r.end() && !rr->is_null()) {
            if (!rr->is_string()) return falha(std::string(plataforma::kTextoRespostaInesperada));
            sdp = rr->get<std::string>();
        }
    }
    {
        // The session may have ended or changed while the service answered: the id decides.
        auto dados = travar_sessao(suporte);
        aplicar_status(*dados, *id, status, agora(estado));
    }
    sincronizar_suporte(app);
    EstadoAtendimento lido{status, std::nullopt};
    // An answer that comes with another status, or that sdp_valida refuses, is dropped without an
    // error; the status still goes back.
    if (status == StatusPedido::em_andamento && sdp && sdp_valida(*sdp)) lido.resposta = *sdp;
    return lido;
}

}  // namespace quorvel::app
