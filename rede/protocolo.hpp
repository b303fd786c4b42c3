// The office network's shared vocabulary: its error (ErroRede) with the fixed sentences the user
// reads whenever pairing, the office server or a station's link fails; the protocol version; the
// error value of the office server's route handlers and its JSON body; and the small readers the
// server and the pairing command apply to what a peer or a user typed (the protocol header, a
// port, a field of bytes written in hexadecimal).
//
// Pure functions and plain values; safe from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::rede {

// The office-network protocol version of this program: the only one its server accepts, and the
// one its stations send in the header "x-kx-protocolo".
inline constexpr std::uint32_t VERSAO_PROTOCOLO = 1;
inline constexpr std::string_view kCabecalhoProtocolo = "x-kx-protocolo";

// The methods of the protocol's routes.
enum class MetodoRede { get, post };

// The error of the office network. Each variant reads as one fixed sentence; only `Recusado`
// carries a text, the server's refusal, which follows "O servidor recusou: ".
class ErroRede {
  public:
    // In this order (the variant number).
    enum class Tipo : std::uint8_t {
        IdentidadeFalhou,
        EnderecoInvalido,
        CodigoMalFormado,
        CodigoRecusado,
        SemResposta,
        ServidorTrocado,
        NaoPareada,
        VersaoDiferente,
        Recusado,
        RespostaInvalida,
        PortaEmUso,
    };

    // Any variant but Recusado (which then carries an empty text).
    explicit ErroRede(Tipo tipo) : tipo_(tipo) {}
    static ErroRede recusado(std::string texto) {
        return ErroRede(Tipo::Recusado, std::move(texto));
    }

    Tipo tipo() const { return tipo_; }
    // What the user reads.
    std::string texto() const;
    // Lets Resultado<T> (errors as sentences) take an ErroRede directly.
    operator std::string() const { return texto(); }

    bool operator==(const ErroRede&) const = default;

  private:
    ErroRede(Tipo tipo, std::string recusa) : tipo_(tipo), recusa_(std::move(recusa)) {}
    Tipo tipo_;
    std::string recusa_;
};

// An error reply of the office server's route handlers: its status and its message.
struct RespostaErro {
    std::uint16_t status = 0;
    std::string mensagem;
    bool operator==(const RespostaErro&) const = default;
};

// 400 "pedido inválido".
RespostaErro erro_pedido_invalido();
// 403 with the sentence of CodigoRecusado.
RespostaErro erro_codigo_recusado();
// The reply of a request that speaks another protocol version: 426 with VersaoDiferente.
RespostaErro erro_versao_diferente();

// The JSON error body, compact: {"erro":"<mensagem>"}.
std::string corpo_erro(std::string_view mensagem);

// Whether the first value of the protocol header names VERSAO_PROTOCOLO: visible ASCII or tabs
// only, then an unsigned 32-bit decimal number with an optional "+" (leading zeros allowed).
// None (header absent) is refused.
bool protocolo_aceito(std::optional<std::string_view> valor);

// The port part of a typed server address: decimal digits with an optional "+", from 1024 to
// 65535 (leading zeros allowed); anything else is EnderecoInvalido.
Resultado<std::uint16_t, ErroRede> porta_do_texto(std::string_view texto);

// The bytes of a request field written in hexadecimal (either case): at most 256 characters, of
// even length; anything else is refused with erro_pedido_invalido().
Resultado<std::vector<std::uint8_t>, RespostaErro> decodificar_hex_campo(std::string_view texto);

}  // namespace quorvel::rede
