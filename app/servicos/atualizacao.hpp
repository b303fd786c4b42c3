// Updates from the maker's platform: the check, the periodic task that runs it, and the download,
// signature check and installation of an offered package.
//
// A check is one GET of the update address (the platform's base address without its trailing
// slashes, then the product's fixed path and query) with the placeholders filled in for this
// computer ("linux", the machine name, the running version): HTTPS only, 30 seconds, the
// platform's "apikey" header and the user agent "Quorvel/1.0.0". 204 means nothing is offered;
// 200 carries the manifest (integracoes/atualizacao.hpp). In demonstration mode, or with no base
// address, nothing is asked and nothing is found.
//
// Installing downloads the package (within the same 30 seconds, at most kLimitePacote bytes)
// into a private temporary file, digesting it on the way (it is never held in memory), checks
// its minisign signature against the built-in key before anything of it is unpacked, and hands
// it to the program-folder updater (so/atualizador.hpp), which wants the program file at the
// package's root. The periodic task first removes what an installation killed midway left.
//
// Blocking (HTTP, files, a child process); call from the blocking pool or a thread of its own.
// Safe from several threads at once: the state is touched only through its lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/estado/estado_atualizacao.hpp"
#include "base/resultado.hpp"
#include "integracoes/atualizacao.hpp"
#include "so/atualizador.hpp"
#include "so/parada.hpp"

namespace quorvel::app {

inline constexpr std::string_view kTextoEnderecoAtualizacaoInvalido =
    "Endereço de atualização inválido.";
inline constexpr std::string_view kTextoConsultaAtualizacaoFalhou =
    "Não foi possível consultar atualizações agora.";
inline constexpr std::string_view kTextoMaquinaDesconhecida =
    "Não foi possível identificar o processador deste computador.";

// One check and the whole download of a package.
inline constexpr std::chrono::seconds kTempoAtualizacao{30};
// Largest manifest and package accepted, in bytes.
inline constexpr std::size_t kLimiteManifesto = 1'048'576;
inline constexpr std::size_t kLimitePacote = 268'435'456;

// The program file every package carries at its root.
inline constexpr std::string_view kArquivoDoPrograma = "quorvel";

// The periodic check: first after a minute, then an hour after each check ended.
inline constexpr std::chrono::seconds kPrimeiraVerificacao{60};
inline constexpr std::chrono::seconds kIntervaloVerificacao{3600};

// The update address for a platform base address (trailing slashes dropped), placeholders kept.
std::string endereco_atualizacao(std::string_view base);

// One query: the update offered to this computer, none, or the sentence of what failed.
Resultado<std::optional<integracoes::AtualizacaoOferecida>> consultar_atualizacao(
    const ClientePlataforma& plataforma, bool demonstracao, std::string_view versao_atual);

// One query whose finding is stored in `estado` (a failed query leaves it as it was).
Resultado<std::optional<VersaoEncontrada>> verificar_atualizacao(
    const ClientePlataforma& plataforma, bool demonstracao, std::string_view versao_atual,
    base::Trava<EstadoAtualizacao>& estado);

// Downloads the offered package, checks its signature with `chave_publica` (a minisign
// public-key file in Base64) and installs it over `pasta_programa`: nothing, or why not.
Resultado<void> baixar_e_instalar(const ClientePlataforma& plataforma,
                                  const integracoes::AtualizacaoOferecida& oferecida,
                                  std::string_view chave_publica,
                                  const std::filesystem::path& pasta_programa,
                                  so::AtualizadorPrograma& atualizador);

// The folder of the running program (the one the settings name, when they do); none when it
// can't be found.
std::optional<std::filesystem::path> pasta_do_programa(const Aplicacao& app);

// Runs `verificar` after `primeira`, then again `intervalo` after each run ended, until `parada`
// says stop. Blocks the calling thread for that long.
void repetir_verificacao(const so::ReceptorParada& parada,
                         std::chrono::steady_clock::duration primeira,
                         std::chrono::steady_clock::duration intervalo,
                         const std::function<void()>& verificar);

// Starts the periodic check on a thread of its own, for the life of the process (its result is
// dropped: a failure keeps the earlier finding).
void iniciar_tarefa_atualizacao(Aplicacao& app, const Estado& estado);

}  // namespace quorvel::app
