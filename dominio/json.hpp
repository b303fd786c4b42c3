// JSON in and out. The strict reader turns text that came from outside (command arguments,
// replies of outside services) into a value and refuses whatever is ambiguous; the compact
// writers turn values the program assembled into text.
//
// Strict reading: the whole text must be one JSON value, with only JSON white space around it.
// Refused: any syntax error, ill-formed UTF-8 (also lone surrogates in \u escapes), comments,
// a leading byte-order mark, anything after the value, a NUL byte anywhere (never valid JSON; a
// NUL written \u0000 inside a string is kept), a key given twice in any object at any depth,
// arrays/objects nested 128 or more levels deep (127 levels are read), and more values than the
// reading allows (1,000,000 by default; every scalar, array and object counts one), so that what
// a text costs in memory stays a small multiple of its size and bounded. Numbers
// written without fraction or exponent that fit a signed or unsigned 64-bit integer are kept as
// integers; every other number (1.0, 1e3, 18446744073709551616) is kept as floating point, so a
// reader that wants an integer refuses it by looking at the value's kind alone.
//
// Compact writing: no spaces or line breaks; keys of nlohmann::json objects come out in
// ascending byte order (how std::map<std::string> orders them), keys of ordered_json in the
// order they were inserted; UTF-8 is written raw (not \u-escaped) and every ill-formed byte
// becomes U+FFFD. Writing never fails on content.
//
//   auto valor = ler_json_estrito(R"({"b":1,"a":[true]})");   // ok
//   json_compacto(*valor) == R"({"a":[true],"b":1})"
//   ler_json_estrito(R"({"a":{"x":1,"x":2}})").erro().caminho == {"a", "x"}
//
// Pure functions; safe from several threads at once.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/resultado.hpp"

namespace quorvel::dominio {

// Why and where the strict reader refused a text. Nothing of the text's content is kept
// except the keys on the way to the failure.
struct ErroJson {
    enum class Tipo {
        Sintaxe,        // not well-formed JSON (including bad UTF-8, comments, trailing data)
        ChaveRepetida,  // a key given twice in one object
        FundoDemais,    // nested too deep
        ValoresDemais,  // more values than the reading allows
    };
    Tipo tipo;
    // From the root to the failure: object keys as they are, array positions as "[i]". For a
    // repeated key it ends with that key; for a syntax error it is where the reader was.
    std::vector<std::string> caminho;
};

// Nesting at which the strict reader refuses (this many levels of arrays/objects or more).
inline constexpr std::size_t kProfundidadeRecusadaJson = 128;

// Values one reading builds at most, unless it says otherwise.
inline constexpr std::size_t kMaximoValoresJson = 1'000'000;

Resultado<nlohmann::json, ErroJson> ler_json_estrito(
    std::string_view texto, std::size_t maximo_valores = kMaximoValoresJson);

// An object read strictly, except one member of it, `membro`, whose repeated key or excessive
// depth is not the whole text's fault: that member is then left out of the value and the fault
// put in `erro_no_membro`, its path relative to the member. Syntax errors and too many values
// anywhere still refuse the whole text, and so does a root that is not an object. Nothing inside
// a left-out member is built (its depth costs nothing).
Resultado<nlohmann::json, ErroJson> ler_objeto_estrito(
    std::string_view texto, std::string_view membro, std::optional<ErroJson>& erro_no_membro,
    std::size_t maximo_valores = kMaximoValoresJson);

// Compact text of an object assembled key by key (audit details, request bodies).
std::string json_compacto(const nlohmann::json& valor);
// Compact text of a record with a fixed shape, keys in insertion order.
std::string json_compacto(const nlohmann::ordered_json& valor);

// About how many bytes a value holds in memory: its own slot, and every heap block under it
// (containers, object entries, strings that don't fit their inline buffer) with what the
// allocator adds to each. An empty object inside an array costs about 80 bytes.
std::size_t memoria_json(const nlohmann::json& valor);

// A reply field that may be absent: the value, or null. (J is a parameter only so that this
// header needs no more than nlohmann/json_fwd.hpp; the caller's file includes nlohmann/json.hpp.)
template <class T, class J = nlohmann::ordered_json>
J ou_nulo(const std::optional<T>& valor) {
    return valor ? J(*valor) : J(nullptr);
}

// Writes JSON text straight into a string, for long answers written row by row without a value
// tree. Strings come out exactly as json_compacto writes them (UTF-8 raw, the characters JSON
// requires escaped, ill-formed bytes as U+FFFD; numbers as the value tree writes them). The
// writer places the commas; the caller opens and closes what it writes in order, gives each
// member of an object its key and writes a list's elements without one.
//
//   std::string t;
//   EscritorJson e(t);
//   e.abrir_lista(); e.abrir_objeto(); e.inteiro("id", 7); e.texto_ou_nulo("obs", {});
//   e.fechar_objeto(); e.fechar_lista();          // t == R"([{"id":7,"obs":null}])"
//
// Not shared by threads.
class EscritorJson {
  public:
    explicit EscritorJson(std::string& destino) : destino_(destino) {}

    // A list or object as an element of a list (or the whole value).
    void abrir_lista() { abrir('['); }
    void abrir_objeto() { abrir('{'); }
    // A list or object as a member of an object.
    void abrir_lista(std::string_view chave_) {
        chave(chave_);
        abrir_membro('[');
    }
    void abrir_objeto(std::string_view chave_) {
        chave(chave_);
        abrir_membro('{');
    }
    void fechar_lista() { fechar(']'); }
    void fechar_objeto() { fechar('}'); }

    // Members of an object.
    void texto(std::string_view chave, std::string_view valor);
    void texto_ou_nulo(std::string_view chave, const std::optional<std::string>& valor);
    void inteiro(std::string_view chave, std::int64_t valor);
    void inteiro_ou_nulo(std::string_view chave, const std::optional<std::int64_t>& valor);
    void logico(std::string_view chave, bool valor);
    void nulo(std::string_view chave);

    // Elements of a list.
    void item_texto(std::string_view valor);
    void item_inteiro(std::int64_t valor);

  private:
    void abrir(char c);
    void abrir_membro(char c);
    void fechar(char c);
    void chave(std::string_view nome);
    void separar();
    void cadeia(std::string_view valor);
    void numero(std::int64_t valor);

    std::string& destino_;
    bool virgula_ = false;  // whether the next member or element follows another
};

// A long list's reply as text: each of `linhas` written by `escrever(escritor, linha)`, the text
// reserved at `bytes_por_linha` a row so that it grows once.
template <class Linhas, class Escrever>
std::string lista_em_texto(Linhas&& linhas, std::size_t bytes_por_linha, Escrever&& escrever) {
    std::string texto;
    texto.reserve(linhas.size() * bytes_por_linha + 2);
    EscritorJson j(texto);
    j.abrir_lista();
    for (auto&& linha : linhas)
        escrever(j, linha);
    j.fechar_lista();
    return texto;
}

// The same for rows handed to the writer as they are read, so that no list of them is kept:
// `ler(cada)` reads the rows, calling `cada(linha)` on each, and returns how the reading went (a
// Resultado<void, E> whose error converts to a sentence); `escrever(escritor, linha)` writes one.
// The text is reserved once at `reserva` bytes, the longest list's.
template <class Ler, class Escrever>
Resultado<std::string> lista_lida_em_texto(std::size_t reserva, Ler&& ler, Escrever&& escrever) {
    std::string texto;
    texto.reserve(reserva);
    EscritorJson j(texto);
    j.abrir_lista();
    auto lido = ler([&](auto&& linha) { escrever(j, std::forward<decltype(linha)>(linha)); });
    if (!lido) return std::move(lido).falha();
    j.fechar_lista();
    return texto;
}

// The same for an audit detail, which is a plain (unordered) JSON object.
template <class T, class J = nlohmann::json>
J ou_nulo_detalhe(const std::optional<T>& valor) {
    return ou_nulo<T, J>(valor);
}

}  // namespace quorvel::dominio
