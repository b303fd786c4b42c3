// The error of reading a reply of the public CEP and CNPJ lookups, and its sentence for the
// user. Pure values and functions; safe from several threads at once.
#pragma once

#include <string_view>

namespace quorvel::integracoes {

enum class ErroConsulta {
    RespostaInesperada = 0,  // not the expected JSON object, or lacks what the lookup needs
    CepNaoEncontrado = 1,    // the CEP service marks the CEP as unknown
};

// "CEP não encontrado." or "Resposta inesperada do serviço de consulta.".
std::string_view exibir_erro_consulta(ErroConsulta erro);

}  // namespace quorvel::integracoes
