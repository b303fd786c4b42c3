// The messages of the office network protocol: their readers and writers.
//
// The named messages (PedidoInicio, RespostaInicio, PedidoConfirmar, RespostaConfirmar,
// RespostaOla and the error body Erro) are read strictly: the text must be JSON (read with the
// strict reader of dominio/json.hpp: no repeated key, valid UTF-8), an object holding exactly the
// message's members, each a JSON string; anything else is unreadable, and the reader says whether
// the text was no JSON at all or JSON of another shape (the server answers them 400 and 422).
// Writers put the members in the order listed here and write compact JSON.
//
// The synchronisation messages are read the way the server reads them: PedidoCatalogo's "versao"
// falls back to 0, PedidoLote must carry an "ate_seq" that fits a signed 64-bit integer.
//
// Pure functions; safe from several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"
#include "rede/protocolo.hpp"

namespace quorvel::rede {

// Why a named message could not be read.
enum class MensagemIlegivel { NaoJson, OutraForma };

struct PedidoInicio {
    std::string nome_caixa;
    std::string msg;  // the station's SPAKE2 message, lower-case hexadecimal
    bool operator==(const PedidoInicio&) const = default;
};

struct RespostaInicio {
    std::string sessao;
    std::string msg;
    bool operator==(const RespostaInicio&) const = default;
};

struct PedidoConfirmar {
    std::string sessao;
    std::string prova;
    bool operator==(const PedidoConfirmar&) const = default;
};

struct RespostaConfirmar {
    std::string estacao;
    std::string nome_servidor;
    std::string prova;
    bool operator==(const RespostaConfirmar&) const = default;
};

struct RespostaOla {
    std::string nome_servidor;
    std::string estacao;
    std::string nome_caixa;
    bool operator==(const RespostaOla&) const = default;
};

std::string escrever(const PedidoInicio& m);
std::string escrever(const RespostaInicio& m);
std::string escrever(const PedidoConfirmar& m);
std::string escrever(const RespostaConfirmar& m);
std::string escrever(const RespostaOla& m);

Resultado<PedidoInicio, MensagemIlegivel> ler_pedido_inicio(std::string_view texto);
Resultado<RespostaInicio, MensagemIlegivel> ler_resposta_inicio(std::string_view texto);
Resultado<PedidoConfirmar, MensagemIlegivel> ler_pedido_confirmar(std::string_view texto);
Resultado<RespostaConfirmar, MensagemIlegivel> ler_resposta_confirmar(std::string_view texto);
Resultado<RespostaOla, MensagemIlegivel> ler_resposta_ola(std::string_view texto);
// The message of an error body {"erro": text} (its writer is corpo_erro, rede/protocolo.hpp).
Resultado<std::string, MensagemIlegivel> ler_erro(std::string_view texto);

// PedidoCatalogo {"versao":n}.
std::string escrever_pedido_catalogo(std::int64_t versao);
// Its "versao" as a signed 64-bit integer; 0 when missing, of another kind, or no JSON at all.
std::int64_t ler_pedido_catalogo(std::string_view texto);
// RespostaCatalogo {"versao":v,"catalogo":c}: `catalogo` is the catalogue's JSON text, placed
// unchanged, or null when none.
std::string escrever_resposta_catalogo(std::int64_t versao,
                                       const std::optional<std::string>& catalogo);

// PedidoLote {"ate_seq":n}.
std::string escrever_pedido_lote(std::int64_t ate_seq);
// Its "ate_seq", or a 409: "lote ilegível" when the body is not UTF-8; the data layer's Invalido
// sentence of "lote ilegível" when it is not JSON, of "lote sem ate_seq" when it holds no integer
// "ate_seq" within a signed 64 bits. Other members are not read.
Resultado<std::int64_t, RespostaErro> ler_pedido_lote(std::string_view texto);
// RespostaLote {"ate_seq":n}.
std::string escrever_resposta_lote(std::int64_t ate_seq);

}  // namespace quorvel::rede
