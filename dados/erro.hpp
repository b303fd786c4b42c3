// ErroDados: the one error of the data layer. Every function that reads or writes the office
// database returns its value or one of these four variants; commands answer with texto().
// Abrir, Migrar and Consulta have fixed texts and carry the underlying error as their cause
// (for diagnostics only, never shown); Invalido carries the module's sentence.
#pragma once

#include <string>
#include <utility>

namespace quorvel::dados {

class ErroDados {
  public:
    enum class Tipo { Abrir, Migrar, Consulta, Invalido };

    static ErroDados abrir(std::string causa) { return {Tipo::Abrir, std::move(causa)}; }
    static ErroDados migrar(std::string causa) { return {Tipo::Migrar, std::move(causa)}; }
    static ErroDados consulta(std::string causa) { return {Tipo::Consulta, std::move(causa)}; }
    static ErroDados invalido(std::string texto) { return {Tipo::Invalido, std::move(texto)}; }

    Tipo tipo() const { return tipo_; }
    // What the user reads.
    std::string texto() const;
    // The underlying error (Abrir, Migrar, Consulta) or the sentence (Invalido).
    const std::string& causa() const { return conteudo_; }
    // Name and content, for logs and test messages: Invalido("...").
    std::string depuracao() const;

    // Lets Resultado<T> (errors as sentences) take an ErroDados directly.
    operator std::string() const { return texto(); }

    bool operator==(const ErroDados&) const = default;

  private:
    ErroDados(Tipo tipo, std::string conteudo) : tipo_(tipo), conteudo_(std::move(conteudo)) {}
    Tipo tipo_;
    std::string conteudo_;
};

}  // namespace quorvel::dados
