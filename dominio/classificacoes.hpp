// The tax classifications of the reform (cClassTrib) as the simulator uses them: one row of the
// list the reference calculator gives, the four built-in rows of demonstration mode, the code
// rule and the conversion of a reduction percentage. Pure; safe from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::dominio {

struct ClassificacaoTributaria {
    std::string codigo;  // six ASCII digits
    std::string descricao;
    std::string tratamento;
    std::string tipo_aliquota;     // "Padrão" for the standard rate
    std::int64_t reducao_cbs = 0;  // ppm, 0 to 1 000 000
    std::int64_t reducao_ibs = 0;

    bool operator==(const ClassificacaoTributaria&) const = default;
};

// The list with the version text of the calculator that gave it.
struct ListaClassificacoes {
    std::vector<ClassificacaoTributaria> linhas;
    std::string versao;
};

inline constexpr std::string_view kTipoAliquotaPadrao = "Padrão";
inline constexpr std::string_view kVersaoDemonstracao = "demonstração";

// Exactly six bytes, each an ASCII digit (nothing trimmed).
bool codigo_classificacao_valido(std::string_view codigo);

// A built-in row: standard rate, the same reduction for CBS and IBS.
ClassificacaoTributaria classificacao_embutida(std::string codigo, std::string descricao,
                                               std::string tratamento, std::int64_t reducao);

// The four rows of demonstration mode, with kVersaoDemonstracao.
ListaClassificacoes classificacoes_embutidas();

// A reduction percentage (60 means 60 %) in ppm: none or not finite gives 0; otherwise the
// percentage times 10 000 rounded half away from zero, kept within 0 to 1 000 000.
std::int64_t reducao_em_ppm(std::optional<double> percentual);

// The first row whose code equals `codigo` byte for byte.
const ClassificacaoTributaria* procurar_classificacao(const ListaClassificacoes& lista,
                                                      std::string_view codigo);

}  // namespace quorvel::dominio
