// The update state and the update status the interface asks for.
//
// EstadoAtualizacao lives in the application state as a shared value under its own lock; when
// the lock is unusable the status reads as nothing found and not installing. The periodic check
// (first after 60 seconds, then every 3600 seconds) runs for the life of the process; looking
// for an update on the maker's platform is not part of the program yet, so a check finds
// nothing. Safe from several threads (through the lock).
#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/trava.hpp"
#include "so/execucao.hpp"

namespace quorvel::app {

struct VersaoEncontrada {
    std::string versao;
    std::string notas;
    bool obrigatoria = false;
};

struct EstadoAtualizacao {
    std::optional<VersaoEncontrada> encontrada;
    bool instalando = false;
};

struct SituacaoAtualizacao {
    std::string versao_atual;
    std::optional<VersaoEncontrada> disponivel;
    bool instalando = false;
};

inline constexpr std::chrono::seconds kPrimeiraVerificacao{60};
inline constexpr std::chrono::seconds kIntervaloVerificacao{3600};

// The status, with this program's version; never fails.
SituacaoAtualizacao situacao_atualizacao(std::string_view versao_atual,
                                         base::Trava<EstadoAtualizacao>& estado);

// {"versaoAtual":…,"disponivel":null|{"versao","notas","obrigatoria"},"instalando":…}
nlohmann::ordered_json serializar_situacao_atualizacao(const SituacaoAtualizacao& situacao);

// Starts the periodic check on the runtime; it records what it finds in `estado`.
void verificar_atualizacoes(so::Execucao& execucao,
                            std::shared_ptr<base::Trava<EstadoAtualizacao>> estado);

}  // namespace quorvel::app
