#include "app/estado/estado_suporte.hpp"

#include <nlohmann/json.hpp>

#include "dominio/json.hpp"

namespace quorvel::app {

namespace {

const char* nome_fase(FaseSuporte fase) {
    switch (fase) {
        case FaseSuporte::aceito:
            return "aceito";
        case FaseSuporte::em_andamento:
            return "em_andamento";
        case FaseSuporte::livre:
            break;
    }
    return "livre";
}

}  // namespace

nlohmann::ordered_json situacao_suporte(EstadoSuporte& estado,
                                        std::chrono::steady_clock::time_point agora) {
    SessaoSuporte sessao;
    bool tomada = false;
    if (auto guarda = estado.sessao.travar())
        sessao = **guarda;
    else
        tomada = true;
    // An earlier holder failed midway: the session is reset to none and the lock works again.
    if (tomada) estado.sessao.retomar(SessaoSuporte{});

    bool tecla = false;
    if (auto t = estado.tecla_emergencia.travar()) tecla = **t;

    std::uint64_t segundos = 0;
    if (sessao.fase == FaseSuporte::em_andamento && sessao.iniciado_em &&
        agora > *sessao.iniciado_em)
        segundos = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(agora - *sessao.iniciado_em).count());
    bool ativa = sessao.fase != FaseSuporte::livre;

    nlohmann::ordered_json json;
    json["fase"] = nome_fase(sessao.fase);
    json["id"] = ativa ? dominio::ou_nulo(sessao.id) : nullptr;
    json["atendente"] = ativa ? dominio::ou_nulo(sessao.atendente) : nullptr;
    json["controle"] = sessao.fase == FaseSuporte::em_andamento && sessao.controle;
    json["controlavel"] = ativa && sessao.captura;
    json["segundos"] = segundos;
    json["teclaEmergencia"] = tecla;
    return json;
}

void acompanhar_suporte(so::Execucao& execucao, std::shared_ptr<EstadoSuporte> estado) {
    execucao.repetir(kIntervaloSuporte, kIntervaloSuporte, [estado] {
        // The banner window, the emergency key and the interface's notice come with the
        // remote-support subsystem.
    });
}

}  // namespace quorvel::app
