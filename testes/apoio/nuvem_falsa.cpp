/*
 * Answers cloud backup requests from memory. NuvemFalsa::responder holds the mutex for the whole
 * request and hands it to Impl, which routes by path: storage addresses write or read a copy's
 * bytes, and function names change the key or the list of copies. A copy starts with
 * backup-iniciar, gets its bytes by PUT at the address returned, and is listed or restored only
 * after backup-concluir. An unknown path gives nullopt, so the caller can try another handler.
 */
#include "testes/apoio/nuvem_falsa.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <vector>

#include "backup/formato.hpp"
#include "dominio/calendario.hpp"

namespace quorvel::testes {

namespace {

using nlohmann::json;

constexpr std::string_view kObjetos = "/storage/v1/object/backups/";

struct Copia {
    std::string id;
    std::string criado_em;
    std::string motivo;
    std::string bytes;
    // Set by backup-concluir alone; until then listar skips the copy and backup-restaurar answers
    // 404.
    bool concluida = false;
};

std::span<const std::uint8_t> como_bytes(const std::string& texto) {
    return {reinterpret_cast<const std::uint8_t*>(texto.data()), texto.size()};
}

// Parses with exceptions off: a malformed body gives a discarded value, which fails the
// is_object() check in responder and becomes a 400.
json corpo_de(const PedidoRecebido& p) {
    return json::parse(p.corpo, nullptr, false);
}

}  // namespace

struct NuvemFalsa::Impl {
    std::string endereco;
    std::mutex mutex;
    std::string chave, kid;
    std::vector<Copia> copias;  // in the order they were started

    // The pointer goes into `copias`, so it holds only until the next push_back or clear;
    // responder uses it within a single request.
    Copia* achar(std::string_view id) {
        for (auto& c : copias)
            if (c.id == id) return &c;
        return nullptr;
    }

    RespostaFalsa iniciar(const json& corpo) {
        char id[40];
        // The number comes from the copies held, so the first id ends in 000000000001, and
        // counting starts again at 1 after the list is cleared. The id has 36 characters and fits
        // the buffer with its terminator.
        std::snprintf(id, sizeof id, "0194f3a2-7b1c-7d00-8e00-%012zu", copias.size() + 1);
        Copia copia{id,
                    dominio::texto_data_hora(std::chrono::system_clock::now()),
                    corpo.value("motivo", ""),
                    {},
                    false};
        copias.push_back(copia);
        return RespostaFalsa::json(
            200, json{{"backupId", copia.id}, {"url", endereco + std::string(kObjetos) + copia.id}}
                     .dump());
    }

    RespostaFalsa listar() const {
        json lista = json::array();
        for (auto c = copias.rbegin(); c != copias.rend(); ++c)
            if (c->concluida)
                lista.push_back({{"id", c->id},
                                 {"criadoEm", c->criado_em},
                                 {"motivo", c->motivo},
                                 {"computador", "Computador do escritório"},
                                 {"tamanho", c->bytes.size()}});
        return RespostaFalsa::json(200, json{{"backups", lista}}.dump());
    }

    RespostaFalsa restaurar(const Copia& c) const {
        return RespostaFalsa::json(200, json{{"tamanho", c.bytes.size()},
                                             {"chave", chave},
                                             {"kid", kid},
                                             {"url", endereco + std::string(kObjetos) + c.id},
                                             {"sha256", backup::sha256_hex(como_bytes(c.bytes))}}
                                            .dump());
    }

    std::optional<RespostaFalsa> responder(const PedidoRecebido& p) {
        const auto nao_achada =
            RespostaFalsa::json(404, R"({"mensagem":"Backup não encontrado."})");
        // Storage is handled before the JSON parse, since an upload's body is raw bytes.
        if (p.caminho.starts_with(kObjetos)) {
            Copia* copia = achar(std::string_view(p.caminho).substr(kObjetos.size()));
            if (!copia) return nao_achada;
            if (p.metodo == "PUT") {
                copia->bytes = p.corpo;
                return RespostaFalsa::json(200, "");
            }
            return RespostaFalsa::json(200, copia->bytes);
        }
        if (!p.caminho.starts_with("/functions/v1/backup-")) return std::nullopt;
        const json corpo = corpo_de(p);
        if (!corpo.is_object()) return RespostaFalsa::json(400, "");
        // The part cut off is shorter than the prefix tested above, so
        // "/functions/v1/backup-listar" gives "backup-listar".
        const std::string funcao = p.caminho.substr(std::string_view("/functions/v1/").size());
        if (funcao == "backup-ativar") {
            chave = corpo.value("chave", "");
            kid = corpo.value("kid", "");
            return RespostaFalsa::json(200, "{}");
        }
        if (funcao == "backup-desativar") {
            // "excluir" drops the copies, finished or not; chave and kid stay either way.
            if (corpo.value("excluir", false)) copias.clear();
            return RespostaFalsa::json(200, "{}");
        }
        if (funcao == "backup-iniciar") return iniciar(corpo);
        if (funcao == "backup-listar") return listar();
        Copia* copia = achar(corpo.value("backupId", ""));
        if (funcao == "backup-concluir") {
            if (!copia) return nao_achada;
            copia->concluida = true;
            return RespostaFalsa::json(200, "{}");
        }
        if (funcao == "backup-restaurar") {
            // An unfinished copy gets the same 404 as an unknown id.
            if (!copia || !copia->concluida) return nao_achada;
            return restaurar(*copia);
        }
        return std::nullopt;
    }
};

NuvemFalsa::NuvemFalsa(std::string endereco) : impl_(std::make_unique<Impl>()) {
    impl_->endereco = std::move(endereco);
}

NuvemFalsa::~NuvemFalsa() = default;

std::optional<RespostaFalsa> NuvemFalsa::responder(const PedidoRecebido& pedido) {
    std::lock_guard<std::mutex> trava(impl_->mutex);
    return impl_->responder(pedido);
}

}  // namespace quorvel::testes
