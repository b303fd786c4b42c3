/*
 * Holds the federative units as a constant table and finds one by municipality code or by its
 * letters. Both lookups scan the table from the start and return a copy of the entry, whose views
 * point at string literals and so stay valid for the whole run.
 */
#include "dominio/uf.hpp"

namespace quorvel::dominio {

const std::array<Uf, 27> kUfs = {{
    {"RO", "Rondônia", "11"},
    {"AC", "Acre", "12"},
    {"AM", "Amazonas", "13"},
    {"RR", "Roraima", "14"},
    {"PA", "Pará", "15"},
    {"AP", "Amapá", "16"},
    {"TO", "Tocantins", "17"},
    {"MA", "Maranhão", "21"},
    {"PI", "Piauí", "22"},
    {"CE", "Ceará", "23"},
    {"RN", "Rio Grande do Norte", "24"},
    {"PB", "Paraíba", "25"},
    {"PE", "Pernambuco", "26"},
    {"AL", "Alagoas", "27"},
    {"SE", "Sergipe", "28"},
    {"BA", "Bahia", "29"},
    {"MG", "Minas Gerais", "31"},
    {"ES", "Espírito Santo", "32"},
    {"RJ", "Rio de Janeiro", "33"},
    {"SP", "São Paulo", "35"},
    {"PR", "Paraná", "41"},
    {"SC", "Santa Catarina", "42"},
    {"RS", "Rio Grande do Sul", "43"},
    {"MS", "Mato Grosso do Sul", "50"},
    {"MT", "Mato Grosso", "51"},
    {"GO", "Goiás", "52"},
    {"DF", "Distrito Federal", "53"},
}};

std::optional<Uf> uf_do_municipio(std::string_view municipio) {
    if (municipio.size() < 2) return std::nullopt;
    // The first two characters decide: "3550308" gives "35", São Paulo. What follows them is not
    // checked.
    for (const Uf& uf : kUfs)
        if (uf.codigo == municipio.substr(0, 2)) return uf;
    return std::nullopt;
}

std::optional<Uf> uf_por_sigla(std::string_view sigla) {
    for (const Uf& uf : kUfs)
        if (uf.sigla == sigla) return uf;
    return std::nullopt;
}

}  // namespace quorvel::dominio
