// What the maker's platform answers to an update check, read strictly, and what it offers this
// computer. The answer is a JSON object:
//
//   {"versao": "1.2.0", "notas": "…", "versaoMinima": "1.1.0",
//    "pacotes": {"linux-x86_64": {"url": "https://…", "assinatura": "untrusted comment: …"}}}
//
// "versao" is a semantic version (a pre-release is below its release, build metadata plays no
// part). "notas" and "versaoMinima" may be left out ("notas" null counts as left out); a
// "versaoMinima" that is not a string counts as absent; only the package of the computer's own
// target is read (another target's entry, whatever its shape, is left alone); members not named
// here are left alone, so that the platform can add to the answer without cutting older programs
// off from their updates. The check address carries three placeholders that are filled in before
// each query. Pure functions; safe from several threads at once.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace quorvel::integracoes {

// The longest release notes kept, in characters.
inline constexpr std::size_t kMaximoCaracteresNotas = 2000;

struct PacoteAtualizacao {
    std::string url;
    std::string assinatura;  // the text of the package's minisign signature file
    bool operator==(const PacoteAtualizacao&) const = default;
};

struct ManifestoAtualizacao {
    std::string versao;                                // a semantic version, as offered
    std::string notas;                                 // empty when the platform gave none
    std::map<std::string, PacoteAtualizacao> pacotes;  // by target: this computer's, if offered
    std::optional<std::string> versao_minima;
};

struct AtualizacaoOferecida {
    std::string versao;
    std::string notas;  // cut to kMaximoCaracteresNotas characters
    bool obrigatoria = false;
    PacoteAtualizacao pacote;
};

// The check address for a platform base address given without its trailing "/", with the
// placeholders {{target}}, {{arch}} and {{current_version}} still in it.
std::string modelo_endereco_atualizacao(std::string_view base);

// The address with the placeholders replaced by the system ("linux"), the machine name
// ("x86_64") and the running version.
std::string preencher_endereco_atualizacao(std::string_view modelo, std::string_view sistema,
                                           std::string_view arquitetura,
                                           std::string_view versao_atual);

// Whether the text is an absolute http or https address: the scheme, "://", a host, and no
// space or control character anywhere.
bool endereco_absoluto_valido(std::string_view endereco);

// The answer of the platform for a computer of target `alvo` ("linux-x86_64"), or a sentence
// saying what is wrong with it.
Resultado<ManifestoAtualizacao> ler_manifesto_atualizacao(std::string_view corpo,
                                                          std::string_view alvo);

// The update offered to a computer running `versao_atual` on `alvo` ("linux-x86_64"): none when
// the manifest's version is not above the running one or holds no package for that target.
// Mandatory when the running version is below "versaoMinima".
std::optional<AtualizacaoOferecida> atualizacao_oferecida(const ManifestoAtualizacao& manifesto,
                                                          std::string_view versao_atual,
                                                          std::string_view alvo);

}  // namespace quorvel::integracoes
