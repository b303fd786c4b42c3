/*
 * Draws six-digit pairing codes and keeps the current one behind a lock. Drawing stores nothing:
 * the text has to be passed to definir_codigo before codigo_em_vigor can hand it out.
 */
#include "rede/servidor_estado.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>

namespace quorvel::rede {

std::optional<CodigoPendente> codigo_em_vigor(EstadoServidor& servidor,
                                              std::chrono::steady_clock::time_point agora) {
    auto slot = servidor.codigo.travar();
    if (!slot) return std::nullopt;
    const auto& codigo = **slot;
    // The slot is only read: an expired or spent code stays stored, and no attempt is counted
    // here.
    if (!codigo || agora >= codigo->expira_em || codigo->tentativas == 0) return std::nullopt;
    return *codigo;
}

std::optional<std::string> codigo_do_sorteio(std::uint32_t n) {
    if (n >= kLimiteSorteioCodigo) return std::nullopt;
    char texto[8];
    // 1,000,042 gives "000042" and 4,293,999,999 gives "999999", while 4,294,000,000 was turned
    // away above. Six digits and the terminator fit the eight bytes.
    std::snprintf(texto, sizeof texto, "%06u", static_cast<unsigned>(n % 1'000'000u));
    return std::string(texto);
}

std::optional<std::string> gerar_codigo_pareamento(const SorteioCodigo& sortear) {
    for (int vez = 0; vez < kSorteiosCodigo; ++vez) {
        const auto n = sortear();
        if (!n) return std::nullopt;
        if (auto codigo = codigo_do_sorteio(*n)) return codigo;
    }
    return std::nullopt;
}

std::optional<std::string> gerar_codigo_pareamento() {
    return gerar_codigo_pareamento([]() -> std::optional<std::uint32_t> {
        std::uint32_t n = 0;
        ssize_t lidos;
        // A signal can interrupt the call before any byte arrives; only that failure is retried,
        // others end as none.
        do {
            lidos = getrandom(&n, sizeof n, 0);
        } while (lidos < 0 && errno == EINTR);
        if (lidos != static_cast<ssize_t>(sizeof n)) return std::nullopt;
        return n;
    });
}

bool definir_codigo(EstadoServidor& servidor, std::string texto,
                    std::chrono::steady_clock::time_point agora) {
    auto slot = servidor.codigo.travar();
    if (!slot) return false;
    **slot = CodigoPendente{std::move(texto), agora + kValidadeCodigo, kTentativasCodigo};
    return true;
}

}  // namespace quorvel::rede
