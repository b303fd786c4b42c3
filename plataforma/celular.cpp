#include "plataforma/celular.hpp"

#include "dominio/documento.hpp"

namespace quorvel::plataforma {

namespace {

// The digits of the text, without a leading country code 55 when there are 13 of them.
std::string digitos_nacionais(std::string_view texto) {
    std::string digitos = dominio::somente_digitos(texto);
    if (digitos.size() == 13 && digitos.starts_with("55")) digitos.erase(0, 2);
    return digitos;
}

}  // namespace

std::optional<std::string> normalizar_celular(std::string_view texto) {
    const std::string d = digitos_nacionais(texto);
    if (d.size() != 11 || d[0] == '0' || d[1] == '0' || d[2] != '9') return std::nullopt;
    return "+55" + d;
}

std::string formatar_celular(std::string_view texto) {
    const std::string d = digitos_nacionais(texto);
    if (d.size() != 11) return std::string(texto);
    return "(" + d.substr(0, 2) + ") " + d.substr(2, 5) + "-" + d.substr(7, 4);
}

}  // namespace quorvel::plataforma
