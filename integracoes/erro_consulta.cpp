/*
 * Maps a lookup error to a string literal, so the returned view stays valid.
 */
#include "integracoes/erro_consulta.hpp"

namespace quorvel::integracoes {

std::string_view exibir_erro_consulta(ErroConsulta erro) {
    if (erro == ErroConsulta::CepNaoEncontrado) return "CEP não encontrado.";
    // Any other value, including enumerators added later, falls through to here.
    return "Resposta inesperada do serviço de consulta.";
}

}  // namespace quorvel::integracoes
