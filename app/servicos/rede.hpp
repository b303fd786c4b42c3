// What the office network's commands share: the picture of the network as seen from this computer
// (RedeSituacao, the reply of every network command that reads or changes the role, the stations
// or the pairing code), the refusal to change the role of an office server that still has
// stations, and switching start with the session on or off.
//
// montar_situacao_rede reads the configuration, the stations and the queue one statement at a
// time and copies the network state's fields under short holds of its lock, so one status may
// combine moments a little apart; it never answers a partial status. Blocking; safe from several
// threads at once.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "base/resultado.hpp"
#include "dados/rede.hpp"
#include "rede/cliente.hpp"
#include "so/execucao.hpp"

namespace quorvel::app {

// On a station: its server and how the synchronisation goes.
struct SituacaoServidor {
    std::string endereco;
    std::string nome;       // empty when none is stored
    std::string impressao;  // display form
    bool conectado = false;
    std::optional<std::int64_t> segundos_desde_contato;
    std::optional<std::string> aviso;
    std::int64_t pendentes = 0;
    std::optional<std::string> ultima_sinc;
};

// The running office server's pending pairing code while it can still be used.
struct CodigoSituacao {
    std::string codigo;
    std::int64_t segundos = 0;  // whole seconds until it expires
    std::uint32_t tentativas = 0;
};

struct RedeSituacao {
    PapelRede papel = PapelRede::sozinho;  // as stored
    std::uint16_t porta = 0;
    std::string computador;
    std::optional<std::string> minha_impressao;  // display form; none without an identity
    std::optional<std::string> endereco_local;   // on the office server only
    std::optional<SituacaoServidor> servidor;    // on a station that has a server address
    std::vector<dados::Estacao> estacoes;        // on the office server; fingerprints for display
    std::optional<CodigoSituacao> codigo;
};

// The status, or the data layer's sentence when a read fails.
Resultado<RedeSituacao> montar_situacao_rede(Estado& estado);
// The JSON reply, members in their fixed order, camelCase.
nlohmann::ordered_json serializar_situacao_rede(const RedeSituacao& situacao);

// "Este computador é o servidor de N estação(ões). …"
std::string texto_servidor_com_estacoes(std::int64_t estacoes);

// Nothing when this computer is not the office server or none of its stations is active; the
// refusal with the count of active stations otherwise, or the data layer's sentence.
Resultado<void> exigir_sem_estacoes(dados::Banco& banco);

// Pairs this computer as a station of the office server at `endereco` with the pairing `codigo`,
// both as the user typed them; `login` is the signed-in user who asked. In this order: an office
// server that still has stations, or a computer that has clients, is refused before any traffic;
// the code and the address are normalised; the handshake runs (rede/pareamento.hpp); the identity
// is protected and the pairing stored (the catalogue this computer held is forgotten); the cached
// seal key is dropped (a station's users come unsealed from its server, as at a station's start);
// the pairing is audited; the synchronisation loop starts; whoever was signed in is signed out
// (a session whose lock is unusable is left alone). Nothing is stored before the handshake has
// succeeded. Blocking.
Resultado<void> parear_estacao(so::Execucao& execucao, Estado& estado, const std::string& login,
                               std::string_view endereco, std::string_view codigo,
                               rede::PrazosCliente prazos = {});

// Switches start with the session on (`ligar`) or off; the outcome is ignored.
void iniciar_com_windows(Aplicacao& app, bool ligar);

// This computer's IPv4 address on the local network, ":" and `porta`; none when no usable
// address is found.
std::optional<std::string> descobrir_endereco_local(std::uint16_t porta);

}  // namespace quorvel::app
