// The client spreadsheet reader: the whole text of a spreadsheet saved as CSV (semicolon or
// comma, a header line with Portuguese column names) turned into rows ready to be stored and
// rows refused with a reason. Every data row becomes a client form that validar_cliente checks,
// so an imported client obeys the rules of one typed in by hand. The reader takes text (the
// front end decodes the file), detects no character set and touches no database: whether a
// client already exists is the import's question.
//
// Limits: 5,242,880 bytes of UTF-8 and 5,000 non-blank data rows. Lines end at each line feed
// (a carriage return right before it goes with it); lines are numbered from 1, the header being
// line 1, blank lines included.
//
// Pure functions: the same text always gives the same result. Safe from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"
#include "dominio/clientes.hpp"

namespace quorvel::dominio {

inline constexpr std::size_t kLimiteBytesPlanilha = 5'242'880;
inline constexpr std::size_t kLimiteLinhasPlanilha = 5'000;

struct LinhaValida {
    std::uint64_t linha;
    ClienteValidado cliente;
};

struct LinhaRecusada {
    std::uint64_t linha;
    std::string documento;  // the trimmed document cell as typed; empty when the row has none
    std::string motivo;     // one sentence
};

// Every data row that was read is in exactly one list, in file order; at least one is not empty.
struct PlanilhaLida {
    std::vector<LinhaValida> validos;
    std::vector<LinhaRecusada> recusados;
};

// Why the file as a whole can't be used; exibir_erro_planilha gives its sentence.
struct ErroPlanilha {
    enum class Tipo { ArquivoVazio, ArquivoGrande, LinhasDemais, ColunasFaltando };
    Tipo tipo;
    std::string colunas;  // ColunasFaltando: the missing columns' labels joined by ", "

    bool operator==(const ErroPlanilha&) const = default;
};

Resultado<PlanilhaLida, ErroPlanilha> ler_planilha(std::string_view texto);

std::string exibir_erro_planilha(const ErroPlanilha& erro);

// A header name as the column map compares it: lower case, the accents of Portuguese letters
// dropped, only a-z and 0-9 kept ("Razão Social" -> "razaosocial", "Nº" -> "n").
std::string normalizar_cabecalho(std::string_view texto);

// The cells of one line (untrimmed): the delimiter splits outside double quotes; quotes open
// anywhere, "" inside quotes is one quote, an unclosed quote runs to the end of the line.
std::vector<std::string> dividir_linha(std::string_view linha, char delimitador);

}  // namespace quorvel::dominio
