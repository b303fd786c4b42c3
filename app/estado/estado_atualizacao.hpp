// The update state and the update status the interface asks for.
//
// EstadoAtualizacao lives in the application state as a shared value under its own lock; when
// the lock is unusable the status reads as nothing found and not installing, a finding is not
// stored and no installation starts. The lock is held only to copy or set a field. The checks
// and the installation that fill it are in app/servicos/atualizacao.hpp. Safe from several
// threads (through the lock).
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "base/trava.hpp"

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

inline constexpr std::string_view kTextoAtualizacaoIndisponivel =
    "Atualização indisponível. Feche e abra o programa.";
inline constexpr std::string_view kTextoAtualizacaoEmAndamento =
    "A atualização já está em andamento.";

// The status, with this program's version; never fails.
SituacaoAtualizacao situacao_atualizacao(std::string_view versao_atual,
                                         base::Trava<EstadoAtualizacao>& estado);

// {"versaoAtual":…,"disponivel":null|{"versao","notas","obrigatoria"},"instalando":…}
nlohmann::ordered_json serializar_situacao_atualizacao(const SituacaoAtualizacao& situacao);

// Records the finding of a successful check (none clears an earlier one); nothing is stored
// when the lock is unusable.
void guardar_encontrada(base::Trava<EstadoAtualizacao>& estado,
                        std::optional<VersaoEncontrada> encontrada);

// Marks an installation as running: nothing, or the sentence refusing it (lock unusable, one
// already running).
Resultado<void> comecar_instalacao(base::Trava<EstadoAtualizacao>& estado);
// Marks it as ended (left as it is when the lock is unusable).
void terminar_instalacao(base::Trava<EstadoAtualizacao>& estado);

}  // namespace quorvel::app
