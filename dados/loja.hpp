// The office record: the single row of the table `loja` (id 1), absent until the first-run
// set-up names the office. Here live the row's statements (read it, set its name the first time
// or again, read and change the session time kept in it) and the rule an office name follows.
//
// Contract: the name given to the writers has passed validar_nome_escritorio. razao_social, cnpj,
// telefone and cep are only ever read here. Every insert or update of the row raises the
// network's synchronisation version through the table's own triggers. Nothing here appends audit
// entries.
//
// validar_nome_escritorio and exibir_erro_nome_escritorio are pure. The others run one statement
// on one pooled connection and block; all may be called from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "dados/banco.hpp"
#include "dados/erro.hpp"

namespace quorvel::dados {

// The office as the commands and other features read it.
struct Loja {
    std::string nome;
    std::optional<std::string> razao_social;
    std::optional<std::string> cnpj;
    std::optional<std::string> telefone;
    std::optional<std::string> cep;
    bool operator==(const Loja&) const = default;
};

// Why a name is not an office name, in the order the rule tests.
enum class ErroNomeEscritorio { Vazio, Longo, NaoImprimivel };

inline constexpr std::size_t kMaximoCaracteresNomeEscritorio = 40;
// The most minutes a session may stay idle (0 means never).
inline constexpr std::uint32_t kMaximoMinutosSessao = 480;

// Every run of Unicode white space becomes one space and the ends are trimmed; the result must
// have 1 to 40 characters and no control character (below U+0020, U+007F to U+009F). The clean
// name, or why not.
Resultado<std::string, ErroNomeEscritorio> validar_nome_escritorio(std::string_view nome);

// The sentence the user reads for each kind.
std::string exibir_erro_nome_escritorio(ErroNomeEscritorio erro);

// The office, or none before the first setting. Consulta on failure.
Resultado<std::optional<Loja>, ErroDados> ler_loja(Banco& banco);

// Creates the row with this name, or renames it (moving atualizado_em) when it exists.
Resultado<void, ErroDados> gravar_nome_loja(Banco& banco, std::string_view nome);

// Creates the row with this name only when there is none: true when this call created it, false
// when the office was already configured (the row is left as it was).
Resultado<bool, ErroDados> criar_loja(Banco& banco, std::string_view nome);

// The stored session time in minutes: 0 when there is no row or the stored value is outside the
// unsigned 32-bit range.
Resultado<std::uint32_t, ErroDados> ler_tempo_sessao(Banco& banco);

// Stores the session time (the caller keeps it within 0..480; the table's check refuses more,
// as Consulta): true when the row was changed, false when there is no office row yet.
Resultado<bool, ErroDados> gravar_tempo_sessao(Banco& banco, std::uint32_t minutos);

}  // namespace quorvel::dados
