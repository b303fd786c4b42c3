/*
 * Turns one JSON text into either a call or a reason for refusing it. The size is checked before
 * any parsing, and every return sets either argumentos or recusa. A fault inside "args" still
 * yields a call, one that carries the error.
 */
#include "app/transporte/mensagem_comando.hpp"

#include <nlohmann/json.hpp>

#include "dominio/json.hpp"

namespace quorvel::app {

MensagemComando ler_mensagem_comando(std::string_view texto, std::string_view texto_ilegivel) {
    MensagemComando lida;
    if (texto.size() > kLimiteMensagemComando) {
        lida.recusa = kTextoMensagemLonga;
        return lida;
    }
    std::optional<dominio::ErroJson> erro_argumentos;
    auto mensagem = dominio::ler_objeto_estrito(texto, "args", erro_argumentos);
    if (!mensagem) {
        lida.recusa = mensagem.erro().tipo == dominio::ErroJson::Tipo::ValoresDemais
                          ? kTextoMensagemValoresDemais
                          : texto_ilegivel;
        return lida;
    }
    auto comando = mensagem->find("comando");
    if (comando == mensagem->end() || !comando->is_string()) {
        lida.recusa = texto_ilegivel;
        return lida;
    }
    // Taken before the argument error is looked at, so a call with faulty "args" still carries its
    // id.
    if (auto id = mensagem->find("id"); id != mensagem->end())
        lida.id = dominio::json_compacto(*id);
    std::string nome = std::move(comando->get_ref<std::string&>());
    if (erro_argumentos) {
        lida.argumentos = Argumentos::recusados(std::move(nome), *erro_argumentos);
        return lida;
    }
    // The value is moved out of the parsed message, which is not read again, to spare copying a
    // large tree.
    auto args = mensagem->find("args");
    lida.argumentos = Argumentos::de_valor(
        std::move(nome),
        args == mensagem->end() || args->is_null() ? nlohmann::json::object() : std::move(*args));
    return lida;
}

}  // namespace quorvel::app
