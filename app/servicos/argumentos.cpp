/*
 * Turns a command's JSON arguments into typed values, or into a Portuguese sentence naming the
 * command, the argument and the place inside it. Argumentos keeps the parsed value and, when the
 * input as a whole is unusable, a refusal settled at creation. The readers check one value and
 * give a reason; the list and record walkers stop at the first error and add their own element to
 * its path on the way out. The texto_ methods then build the final sentence from argument, path
 * and reason.
 */
#include "app/servicos/argumentos.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace quorvel::app {

namespace {

using nlohmann::json;

// Inserting at the front keeps the outermost element first as the error travels outwards: ["cep"]
// becomes ["[2]", "cep"], then ["enderecos", "[2]", "cep"].
ErroLeitura erro_em(std::string elemento, ErroLeitura erro) {
    erro.caminho.insert(erro.caminho.begin(), std::move(elemento));
    return erro;
}

std::string posicao_de(std::size_t posicao) {
    // Positions count from 0. The opening bracket is what tells escrever_caminho to put no dot
    // before the element.
    return fmt::format("[{}]", posicao);
}

// "cliente.enderecos[2].cep"
std::string escrever_caminho(const std::string& raiz, const std::vector<std::string>& caminho) {
    std::string texto = raiz;
    for (const std::string& elemento : caminho) {
        if (!elemento.starts_with('[')) texto += '.';
        texto += elemento;
    }
    return texto;
}

std::string motivo_inteiro(__int128 minimo, __int128 maximo) {
    if (minimo == std::numeric_limits<std::int64_t>::min() &&
        maximo == std::numeric_limits<std::int64_t>::max()) {
        return "esperava um número inteiro";
    }
    auto escrever = [](__int128 n) {
        // The magnitude is formatted as 64 bits, so bounds must fit there: for -5, -(-5 + 1) is 4,
        // plus 1 gives 5, written "-5".
        return n < 0 ? fmt::format("-{}", static_cast<std::uint64_t>(-(n + 1)) + 1)
                     : fmt::format("{}", static_cast<std::uint64_t>(n));
    };
    return fmt::format("esperava um número inteiro de {} a {}", escrever(minimo), escrever(maximo));
}

// The integer a JSON value holds, if it was written as one (no fraction, no exponent).
std::optional<__int128> inteiro_de(const json& valor) {
    // Unsigned goes first because is_number_integer is also true for unsigned values, and reading
    // 18446744073709551615 as int64_t would give -1.
    if (valor.is_number_unsigned()) return valor.get<std::uint64_t>();
    if (valor.is_number_integer()) return valor.get<std::int64_t>();
    return std::nullopt;
}

// Comparing in 128 bits lets signed and unsigned bounds share this check: -1 against a minimum of
// 0 is refused instead of wrapping to a huge number. A value of another type, or 1.0, gets the
// same message as one out of range.
Lido<__int128> ler_no_intervalo(const json& valor, __int128 minimo, __int128 maximo) {
    auto inteiro = inteiro_de(valor);
    if (!inteiro || *inteiro < minimo || *inteiro > maximo) {
        return falha(motivo_inteiro(minimo, maximo));
    }
    return *inteiro;
}

std::string sentenca_de_erro_json(const std::string& comando, const dominio::ErroJson& erro) {
    if (erro.tipo == dominio::ErroJson::Tipo::ValoresDemais) {
        return fmt::format("O comando {} recebeu argumentos com valores demais.", comando);
    }
    if (erro.caminho.empty()) {
        return fmt::format("O comando {} recebeu argumentos que não são JSON válido.", comando);
    }
    // The first path element is the argument and the rest lies inside it: ["cliente", "cep"] is
    // reported as argument cliente, in cliente.cep.
    const std::string& argumento = erro.caminho.front();
    const std::vector<std::string> resto(erro.caminho.begin() + 1, erro.caminho.end());
    switch (erro.tipo) {
        case dominio::ErroJson::Tipo::ChaveRepetida:
            if (resto.empty()) {
                return fmt::format("O comando {} recebeu o argumento {} mais de uma vez.", comando,
                                   argumento);
            }
            return fmt::format(
                "O comando {} recebeu o argumento {} inválido (em {}): campo "
                "repetido.",
                comando, argumento, escrever_caminho(argumento, resto));
        case dominio::ErroJson::Tipo::FundoDemais:
            return fmt::format(
                "O comando {} recebeu o argumento {} inválido: JSON aninhado fundo demais.",
                comando, argumento);
        // Syntax errors leave the switch for the two sentences below; ValoresDemais has already
        // returned above.
        case dominio::ErroJson::Tipo::Sintaxe:
        case dominio::ErroJson::Tipo::ValoresDemais:
            break;
    }
    if (resto.empty()) {
        return fmt::format("O comando {} recebeu o argumento {} inválido: JSON mal formado.",
                           comando, argumento);
    }
    return fmt::format("O comando {} recebeu o argumento {} inválido (em {}): JSON mal formado.",
                       comando, argumento, escrever_caminho(argumento, resto));
}

}  // namespace

namespace detalhe {

bool e_nulo(const json& valor) {
    return valor.is_null();
}

Lido<std::int64_t> ler_com_sinal(const json& valor, std::int64_t minimo, std::int64_t maximo) {
    auto lido = ler_no_intervalo(valor, minimo, maximo);
    if (!lido) return std::move(lido).falha();
    // The cast loses nothing, since the value was just checked against bounds of this same type.
    return static_cast<std::int64_t>(*lido);
}

Lido<std::uint64_t> ler_sem_sinal(const json& valor, std::uint64_t minimo, std::uint64_t maximo) {
    auto lido = ler_no_intervalo(valor, minimo, maximo);
    if (!lido) return std::move(lido).falha();
    return static_cast<std::uint64_t>(*lido);
}

// Accepts a name as a plain text or as an object whose single key has a null value, so "A" and
// {"A": null} read alike. The result is the index into `nomes`; the comparison is exact.
Lido<std::size_t> ler_nome(const json& valor, const std::vector<std::string>& nomes) {
    const std::string* nome = nullptr;
    if (valor.is_string()) {
        nome = valor.get_ptr<const std::string*>();
    } else if (valor.is_object() && valor.size() == 1 && valor.begin().value().is_null()) {
        // The key belongs to the object, not to the temporary iterator, so the pointer stays valid
        // for the search below.
        nome = &valor.begin().key();
    }
    if (nome != nullptr) {
        for (std::size_t i = 0; i < nomes.size(); ++i) {
            if (nomes[i] == *nome) return i;
        }
    }
    return falha(fmt::format("esperava um destes nomes: {}", fmt::join(nomes, ", ")));
}

std::optional<ErroLeitura> percorrer_lista(const json& valor, const LerItem& ler_item) {
    if (!valor.is_array()) return ErroLeitura("esperava uma lista");
    for (std::size_t i = 0; i < valor.size(); ++i) {
        if (auto erro = ler_item(i, valor[i])) return erro_em(posicao_de(i), std::move(*erro));
    }
    return std::nullopt;
}

// Calls ler_campo with the field's index in forma.campos, for a list and an object alike, so
// campos and exigidos must run in parallel. An optional field that is absent gets no call; one
// present as null does.
std::optional<ErroLeitura> percorrer_registro(const json& valor, const FormaRegistro& forma,
                                              const LerItem& ler_campo) {
    const std::size_t total = forma.campos.size();
    if (forma.aceita_lista && valor.is_array()) {
        std::size_t minimo = 0;
        for (std::size_t i = 0; i < total; ++i) {
            // A list is positional, so it must reach the last required field: with exigidos {true,
            // false, true, false} the minimum is 3, and the optional second value can't be left
            // out.
            if (forma.exigidos[i]) minimo = i + 1;
        }
        if (valor.size() > total) {
            return ErroLeitura(fmt::format("lista com valores demais (no máximo {})", total));
        }
        if (valor.size() < minimo) {
            return ErroLeitura(fmt::format("lista com valores de menos (pelo menos {})", minimo));
        }
        for (std::size_t i = 0; i < valor.size(); ++i) {
            if (auto erro = ler_campo(i, valor[i])) {
                // The field's name, not its position, goes into the path, so the error reads the
                // same as for an object.
                return erro_em(forma.campos[i], std::move(*erro));
            }
        }
        return std::nullopt;
    }
    if (!valor.is_object()) {
        if (forma.aceita_lista) {
            return ErroLeitura(
                fmt::format("esperava um objeto ou uma lista (struct {})", forma.nome));
        }
        return ErroLeitura(fmt::format("esperava um objeto (struct {})", forma.nome));
    }
    // Checked before the fields are read, so an unknown key is reported ahead of a missing or
    // invalid field.
    if (forma.recusa_desconhecidas) {
        for (const auto& item : valor.items()) {
            bool conhecida = false;
            for (const std::string& campo : forma.campos) {
                conhecida = conhecida || campo == item.key();
            }
            if (!conhecida) return erro_em(item.key(), ErroLeitura("campo desconhecido"));
        }
    }
    for (std::size_t i = 0; i < total; ++i) {
        auto membro = valor.find(forma.campos[i]);
        if (membro == valor.end()) {
            if (forma.exigidos[i]) {
                return ErroLeitura(fmt::format("falta o campo {}", forma.campos[i]));
            }
            continue;
        }
        if (auto erro = ler_campo(i, *membro)) return erro_em(forma.campos[i], std::move(*erro));
    }
    return std::nullopt;
}

}  // namespace detalhe

Leitor<std::string> ler_texto() {
    return Leitor<std::string>([](const json& valor) -> Lido<std::string> {
        if (!valor.is_string()) return falha("esperava um texto");
        return valor.get<std::string>();
    });
}

Leitor<bool> ler_booleano() {
    return Leitor<bool>([](const json& valor) -> Lido<bool> {
        if (!valor.is_boolean()) return falha("esperava true ou false");
        return valor.get<bool>();
    });
}

Argumentos::Argumentos(std::string comando, std::unique_ptr<json> valor,
                       std::optional<std::string> recusa)
    : comando_(std::move(comando)), valor_(std::move(valor)), recusa_(std::move(recusa)) {}

// Defaulted here because destroying a unique_ptr<json> needs the complete json type.
Argumentos::Argumentos(Argumentos&&) noexcept = default;
Argumentos& Argumentos::operator=(Argumentos&&) noexcept = default;
Argumentos::~Argumentos() = default;

std::size_t Argumentos::memoria() const {
    // A moved-from object has no valor_, hence the test.
    return sizeof(Argumentos) + comando_.capacity() + (valor_ ? dominio::memoria_json(*valor_) : 0);
}

Argumentos Argumentos::de_texto(std::string comando, std::string_view texto) {
    auto lido = dominio::ler_json_estrito(texto);
    if (!lido) return recusados(std::move(comando), lido.erro());
    return de_valor(std::move(comando), std::move(*lido));
}

Argumentos Argumentos::de_valor(std::string comando, json valor) {
    std::optional<std::string> recusa;
    if (!valor.is_object()) {
        recusa =
            fmt::format("O comando {} precisa receber seus argumentos num objeto JSON.", comando);
    }
    // The refusal is built above, before `comando` is moved away.
    return Argumentos(std::move(comando), std::make_unique<json>(std::move(valor)),
                      std::move(recusa));
}

Argumentos Argumentos::recusados(std::string comando, const dominio::ErroJson& erro) {
    std::string recusa = sentenca_de_erro_json(comando, erro);
    // The empty object keeps valor_ non-null, so membro finds nothing instead of dereferencing a
    // null pointer.
    return Argumentos(std::move(comando), std::make_unique<json>(json::object()),
                      std::move(recusa));
}

// Null means the argument is absent; one sent as JSON null gives a pointer to that null value. The
// pointer refers into valor_ and must not outlive it.
const json* Argumentos::membro(const std::string& nome) const {
    auto encontrado = valor_->find(nome);
    return encontrado == valor_->end() ? nullptr : &*encontrado;
}

std::string Argumentos::texto_ausente(const std::string& nome) const {
    return fmt::format("O comando {} precisa do argumento {}.", comando_, nome);
}

std::string Argumentos::texto_invalido(const std::string& nome, const ErroLeitura& erro) const {
    if (erro.caminho.empty()) {
        return fmt::format("O comando {} recebeu o argumento {} inválido: {}.", comando_, nome,
                           erro.motivo);
    }
    return fmt::format("O comando {} recebeu o argumento {} inválido (em {}): {}.", comando_, nome,
                       escrever_caminho(nome, erro.caminho), erro.motivo);
}

}  // namespace quorvel::app
