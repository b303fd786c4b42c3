// Typed reading of one command's arguments: the JSON object the front end sends with a command
// name, top-level keys in camelCase. A handler names every argument it takes with a reader for
// its value and gets all of them at once, or the one sentence that refuses the call; no value
// is reachable before every argument was read, so a command body never runs on a bad argument.
//
//   RespostaComando clientes_listar(Aplicacao&, Estado& estado, const Argumentos& argumentos) {
//       auto lidos = argumentos.ler(obrigatorio("busca", ler_texto()),
//                                   opcional("regime", ler_regime()),
//                                   obrigatorio("pagina", ler_inteiro<std::int64_t>()));
//       if (!lidos) return lidos.falha();
//       auto& [busca, regime, pagina] = *lidos;
//       auto usuario = exigir_permissao(estado, Permissao::ver_clientes);  // after reading
//       ...
//   }
//
// Rules. A required argument (`obrigatorio`) that is absent is refused; an optional one
// (`opcional`) reads as none when absent or null; arguments the handler doesn't name are
// ignored. Arguments are read in the order given and the first failure is the answer. The
// primitive readers refuse null and every other JSON type than their own; integers must be
// written without fraction or exponent and lie in the reader's range; enumerations are a JSON
// text holding one of the allowed names or an object whose only key is such a name, with null
// as its value; enum values are the names' positions (declare the enum in the names' order).
//
// Records (a JSON object passed as one argument, snake_case keys) are read field by field into
// a default-constructed struct:
//
//   const Leitor<ModeloEntrada> ler_modelo = ler_registro<ModeloEntrada>(
//       "ModeloEntrada", ChavesDesconhecidas::Recusar, FormaLista::Aceitar,
//       {obrigatorio("nome", &ModeloEntrada::nome, ler_texto()),
//        opcional("mes_referencia", &ModeloEntrada::mes_referencia, ler_inteiro<std::uint32_t>()),
//        facultativo("ufs", &ModeloEntrada::ufs, ler_lista(ler_texto()))});
//
// A field is `obrigatorio` (absent: refused), `facultativo` (absent: keeps the struct's default;
// null refused unless the reader takes it) or `opcional` (a std::optional member; absent or
// null: none). Each record says whether a key that is no field refuses it or is ignored, and
// whether it is also read as a JSON array of the field values in declaration order (trailing
// values left out act as absent fields; more values than fields are refused). A key given twice
// is refused by the strict JSON reader before any record sees it, so arguments must come from
// dominio::ler_json_estrito (de_texto does that).
//
// Errors name the command, the argument and the path inside it (fields, list positions), and
// say what was expected; they never repeat a value, since passwords travel as arguments. A
// reader of one's own is a Leitor built from a function of the JSON value; it may return
// falha("esperava ...") and the path is added around it.
//
// Readers and Argumentos are immutable once built; both may be used from several threads.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/resultado.hpp"
#include "dominio/json.hpp"

namespace quorvel::app {

// Why a value was refused, relative to the argument that holds it.
struct ErroLeitura {
    explicit ErroLeitura(std::string esperado) : motivo(std::move(esperado)) {}
    std::string motivo;                // what was expected, without the value ("esperava um texto")
    std::vector<std::string> caminho;  // fields and list positions ("[2]"), outermost first
};

template <class T>
using Lido = Resultado<T, ErroLeitura>;

// Reads one JSON value as a T.
template <class T>
class Leitor {
  public:
    using Funcao = std::function<Lido<T>(const nlohmann::json&)>;
    explicit Leitor(Funcao funcao) : funcao_(std::move(funcao)) {}
    Lido<T> operator()(const nlohmann::json& valor) const { return funcao_(valor); }

  private:
    Funcao funcao_;
};

namespace detalhe {
bool e_nulo(const nlohmann::json& valor);
Lido<std::int64_t> ler_com_sinal(const nlohmann::json& valor, std::int64_t minimo,
                                 std::int64_t maximo);
Lido<std::uint64_t> ler_sem_sinal(const nlohmann::json& valor, std::uint64_t minimo,
                                  std::uint64_t maximo);
Lido<std::size_t> ler_nome(const nlohmann::json& valor, const std::vector<std::string>& nomes);

// Reads the item at a position of a list or the field of that position of a record.
using LerItem = std::function<std::optional<ErroLeitura>(std::size_t, const nlohmann::json&)>;
std::optional<ErroLeitura> percorrer_lista(const nlohmann::json& valor, const LerItem& ler_item);

struct FormaRegistro {
    std::string nome;
    bool recusa_desconhecidas;
    bool aceita_lista;
    std::vector<std::string> campos;
    std::vector<bool> exigidos;
};
std::optional<ErroLeitura> percorrer_registro(const nlohmann::json& valor,
                                              const FormaRegistro& forma, const LerItem& ler_campo);
}  // namespace detalhe

// ---- Value readers ----

// A JSON text.
Leitor<std::string> ler_texto();
// true or false.
Leitor<bool> ler_booleano();

// An integer from `minimo` to `maximo` (by default the type's whole range).
template <std::integral I>
requires(!std::same_as<I, bool>) Leitor<I> ler_inteiro(I minimo = std::numeric_limits<I>::min(),
                                                       I maximo = std::numeric_limits<I>::max()) {
    return Leitor<I>([minimo, maximo](const nlohmann::json& valor) -> Lido<I> {
        if constexpr (std::is_signed_v<I>) {
            auto lido = detalhe::ler_com_sinal(valor, minimo, maximo);
            if (!lido) return std::move(lido).falha();
            return static_cast<I>(*lido);
        } else {
            auto lido = detalhe::ler_sem_sinal(valor, minimo, maximo);
            if (!lido) return std::move(lido).falha();
            return static_cast<I>(*lido);
        }
    });
}

// One of `nomes`, as the enum value at the name's position.
template <class E>
Leitor<E> ler_enumeracao(std::vector<std::string> nomes) {
    return Leitor<E>([nomes = std::move(nomes)](const nlohmann::json& valor) -> Lido<E> {
        auto posicao = detalhe::ler_nome(valor, nomes);
        if (!posicao) return std::move(posicao).falha();
        return static_cast<E>(*posicao);
    });
}
template <class E>
Leitor<E> ler_enumeracao(std::span<const std::string_view> nomes) {
    return ler_enumeracao<E>(std::vector<std::string>(nomes.begin(), nomes.end()));
}

// A JSON array whose every element the item reader accepts.
template <class T>
Leitor<std::vector<T>> ler_lista(Leitor<T> item) {
    return Leitor<std::vector<T>>([item = std::move(item)](
                                      const nlohmann::json& valor) -> Lido<std::vector<T>> {
        std::vector<T> itens;
        auto erro = detalhe::percorrer_lista(
            valor, [&](std::size_t, const nlohmann::json& elemento) -> std::optional<ErroLeitura> {
                auto lido = item(elemento);
                if (!lido) return std::move(lido).erro();
                itens.push_back(std::move(*lido));
                return std::nullopt;
            });
        if (erro) return falha_de(std::move(*erro));
        return itens;
    });
}

// ---- Records ----

enum class ChavesDesconhecidas { Recusar, Ignorar };
enum class FormaLista { Recusar, Aceitar };

// One field of a record R.
template <class R>
struct Campo {
    std::string nome;
    bool exigido;
    std::function<std::optional<ErroLeitura>(const nlohmann::json&, R&)> atribuir;
};

template <class R, class T>
Campo<R> obrigatorio(std::string nome, T R::*membro, Leitor<T> leitor) {
    return {std::move(nome), true,
            [membro, leitor = std::move(leitor)](const nlohmann::json& valor,
                                                 R& registro) -> std::optional<ErroLeitura> {
                auto lido = leitor(valor);
                if (!lido) return std::move(lido).erro();
                registro.*membro = std::move(*lido);
                return std::nullopt;
            }};
}

template <class R, class T>
Campo<R> facultativo(std::string nome, T R::*membro, Leitor<T> leitor) {
    Campo<R> campo = obrigatorio(std::move(nome), membro, std::move(leitor));
    campo.exigido = false;
    return campo;
}

template <class R, class T>
Campo<R> opcional(std::string nome, std::optional<T> R::*membro, Leitor<T> leitor) {
    return {std::move(nome), false,
            [membro, leitor = std::move(leitor)](const nlohmann::json& valor,
                                                 R& registro) -> std::optional<ErroLeitura> {
                if (detalhe::e_nulo(valor)) {
                    (registro.*membro).reset();
                    return std::nullopt;
                }
                auto lido = leitor(valor);
                if (!lido) return std::move(lido).erro();
                registro.*membro = std::move(*lido);
                return std::nullopt;
            }};
}

// A record named `nome` (messages call it "struct nome") with these fields, in declaration order.
template <class R>
Leitor<R> ler_registro(std::string nome, ChavesDesconhecidas desconhecidas, FormaLista lista,
                       std::vector<Campo<R>> campos) {
    auto forma = std::make_shared<detalhe::FormaRegistro>();
    forma->nome = std::move(nome);
    forma->recusa_desconhecidas = desconhecidas == ChavesDesconhecidas::Recusar;
    forma->aceita_lista = lista == FormaLista::Aceitar;
    for (const Campo<R>& campo : campos) {
        forma->campos.push_back(campo.nome);
        forma->exigidos.push_back(campo.exigido);
    }
    auto todos = std::make_shared<const std::vector<Campo<R>>>(std::move(campos));
    return Leitor<R>([forma = std::shared_ptr<const detalhe::FormaRegistro>(std::move(forma)),
                      todos](const nlohmann::json& valor) -> Lido<R> {
        R registro{};
        auto erro = detalhe::percorrer_registro(
            valor, *forma, [&](std::size_t posicao, const nlohmann::json& campo) {
                return (*todos)[posicao].atribuir(campo, registro);
            });
        if (erro) return falha_de(std::move(*erro));
        return registro;
    });
}

// ---- Arguments ----

// One top-level argument: its key and how its value is read (nullptr: the key is absent).
template <class T>
struct Argumento {
    std::string nome;
    bool exigido;
    std::function<Lido<T>(const nlohmann::json*)> ler;
};

// An argument that must be present.
template <class T>
Argumento<T> obrigatorio(std::string nome, Leitor<T> leitor) {
    return {std::move(nome), true,
            [leitor = std::move(leitor)](const nlohmann::json* valor) { return leitor(*valor); }};
}

// An argument that reads as none when absent or null.
template <class T>
Argumento<std::optional<T>> opcional(std::string nome, Leitor<T> leitor) {
    return {std::move(nome), false,
            [leitor = std::move(leitor)](const nlohmann::json* valor) -> Lido<std::optional<T>> {
                if (valor == nullptr || detalhe::e_nulo(*valor)) return std::optional<T>();
                auto lido = leitor(*valor);
                if (!lido) return std::move(lido).falha();
                return std::optional<T>(std::move(*lido));
            }};
}

// The arguments of one call of a command.
class Argumentos {
  public:
    // From the JSON text of the arguments, read strictly.
    static Argumentos de_texto(std::string comando, std::string_view texto);
    // From a value that dominio::ler_json_estrito produced (for example the arguments member
    // of a larger message). An absent arguments member should be passed as an empty object.
    static Argumentos de_valor(std::string comando, nlohmann::json valor);
    // Arguments whose strict reading failed; `erro.caminho` relative to the arguments object.
    static Argumentos recusados(std::string comando, const dominio::ErroJson& erro);

    Argumentos(Argumentos&&) noexcept;
    Argumentos& operator=(Argumentos&&) noexcept;
    ~Argumentos();

    const std::string& comando() const { return comando_; }

    // About how many bytes the arguments hold in memory (dominio::memoria_json).
    std::size_t memoria() const;

    // Reads the named arguments in order: all their values, or the sentence of the first
    // refusal (also when the arguments as a whole are unreadable, even with nothing named).
    template <class... T>
    Resultado<std::tuple<T...>> ler(const Argumento<T>&... argumentos) const;

  private:
    Argumentos(std::string comando, std::unique_ptr<nlohmann::json> valor,
               std::optional<std::string> recusa);
    // The value under `nome`, nullptr when absent (only called when `recusa_` is empty).
    const nlohmann::json* membro(const std::string& nome) const;
    std::string texto_ausente(const std::string& nome) const;
    std::string texto_invalido(const std::string& nome, const ErroLeitura& erro) const;

    std::string comando_;
    std::unique_ptr<nlohmann::json> valor_;
    std::optional<std::string> recusa_;  // why no argument can be read
};

template <class... T>
Resultado<std::tuple<T...>> Argumentos::ler(const Argumento<T>&... argumentos) const {
    if (recusa_) return falha(*recusa_);
    std::optional<std::string> erro;
    std::tuple<std::optional<T>...> lidos;
    auto ler_um = [&]<class U>(std::optional<U>& destino, const Argumento<U>& argumento) {
        if (erro) return;
        const nlohmann::json* valor = membro(argumento.nome);
        if (valor == nullptr && argumento.exigido) {
            erro = texto_ausente(argumento.nome);
            return;
        }
        auto lido = argumento.ler(valor);
        if (!lido) {
            erro = texto_invalido(argumento.nome, lido.erro());
            return;
        }
        destino.emplace(std::move(*lido));
    };
    std::apply([&](auto&... destinos) { (ler_um(destinos, argumentos), ...); }, lidos);
    if (erro) return falha(std::move(*erro));
    return std::apply([](auto&... destinos) { return std::tuple<T...>(std::move(*destinos)...); },
                      lidos);
}

}  // namespace quorvel::app
