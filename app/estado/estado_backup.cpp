#include "app/estado/estado_backup.hpp"

#include <sodium.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cofre/cofre.hpp"
#include "dados/backup.hpp"
#include "dados/rede.hpp"
#include "dominio/hash.hpp"
#include "so/arquivo_inteiro.hpp"

namespace quorvel::app {

namespace {

// Far more than the key file ever holds (an id and 72 protected bytes in hex).
constexpr std::size_t kMaximoArquivoChave = 64 * 1024;

struct ChaveRestaurada {
    std::string id;
    dominio::Bytes protegida;
};

// {"id":…,"protegida":…} with both members texts and `protegida` hexadecimal; other members are
// ignored. None for anything else.
std::optional<ChaveRestaurada> ler_chave_restaurada(const std::vector<std::uint8_t>& bytes) {
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto id = json.find("id");
    const auto protegida = json.find("protegida");
    if (id == json.end() || protegida == json.end() || !id->is_string() || !protegida->is_string())
        return std::nullopt;
    auto bytes_protegidos = dominio::de_hex(protegida->get<std::string>());
    if (!bytes_protegidos) return std::nullopt;
    return ChaveRestaurada{id->get<std::string>(), std::move(*bytes_protegidos)};
}

// Whether the vault opens the protected network key for this user on this computer.
bool abre_neste_computador(const std::vector<std::uint8_t>& protegida) {
    if (protegida.empty() || protegida.size() > cofre::kMaximoProtegido) return false;
    auto aberta = cofre::abrir_do_cofre(protegida);
    if (!aberta) return false;
    sodium_memzero(aberta->data(), aberta->size());
    return true;
}

}  // namespace

void concluir_restauracao(dados::Banco& banco, const std::filesystem::path& pasta_dados) {
    const auto arquivo_chave = pasta_dados / "loja.db.restaurar.chave";
    if (auto lido = so::ler_arquivo_inteiro(arquivo_chave, kMaximoArquivoChave)) {
        if (auto chave = ler_chave_restaurada(*lido))
            (void)dados::guardar_chave_backup(banco, chave->protegida, chave->id);
        so::remover_arquivo(arquivo_chave);
    }

    auto rede = dados::ler_chave_rede(banco);
    if (!rede || !*rede) return;
    if (!abre_neste_computador((*rede)->chave_protegida))
        (void)dados::esquecer_identidade_rede(banco);
}

}  // namespace quorvel::app
