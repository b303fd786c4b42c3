#include "app/inicio/restauracao.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/estado/estado_backup.hpp"
#include "dados/auditoria.hpp"
#include "dados/backup.hpp"
#include "dados/erro.hpp"
#include "dominio/calendario.hpp"
#include "so/arquivo_inteiro.hpp"
#include "so/passo_de_teste.hpp"

namespace quorvel::app {

namespace {

constexpr std::string_view kPrefixoAntigo = "loja.db.antes-da-restauracao-";
// Far more than the key file ever holds (an id and 72 protected bytes in hex).
constexpr std::size_t kMaximoArquivoChave = 64 * 1024;

void passo(std::string_view nome) {
    so::passo_de_teste(nome);
}

void registrar(const char* texto) {
    std::fprintf(stderr, "quorvel: %s\n", texto);
}

struct Movido {
    std::filesystem::path de;
    std::filesystem::path para;
    bool essencial;  // the database or its WAL: without it, opening would lose data
};

// Brings the set-aside files back, newest first. False when an essential one can't return.
bool desfazer(so::Arquivos& arquivos, const std::vector<Movido>& movidos) {
    bool ok = true;
    for (auto i = movidos.rbegin(); i != movidos.rend(); ++i)
        if (!arquivos.renomear(i->para, i->de) && i->essencial) ok = false;
    return ok;
}

std::filesystem::path com_sufixo(std::filesystem::path caminho, std::string_view sufixo) {
    caminho += sufixo;
    return caminho;
}

// The newest database set aside by an earlier start that has no "-wal" of its own: where the
// companions left behind by a start killed in the middle of the swap belong.
std::optional<std::filesystem::path> antigo_sem_wal(const std::filesystem::path& pasta,
                                                    so::Arquivos& arquivos) {
    auto lista = so::listar_arquivos(pasta);
    if (!lista) return std::nullopt;
    std::optional<std::string> escolhido;
    for (const auto& arquivo : *lista) {
        const std::string_view nome = arquivo.nome;
        if (!nome.starts_with(kPrefixoAntigo) || nome.ends_with("-wal") || nome.ends_with("-shm"))
            continue;
        // One that can't be told counts as there.
        if (arquivos.existe(pasta / (arquivo.nome + "-wal"))) continue;
        if (!escolhido || arquivo.nome > *escolhido) escolhido = arquivo.nome;
    }
    if (!escolhido) return std::nullopt;
    return pasta / *escolhido;
}

// The `id` member of a key file ({"id":…,"protegida":…}); none when it isn't one.
std::optional<std::string> id_da_chave_restaurada(const std::vector<std::uint8_t>& bytes) {
    const auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!json.is_object()) return std::nullopt;
    const auto id = json.find("id");
    if (id == json.end() || !id->is_string()) return std::nullopt;
    return id->get<std::string>();
}

}  // namespace

Resultado<bool> aplicar_restauracao_pendente(const std::filesystem::path& pasta,
                                             so::Arquivos& arquivos, base::Relogio& relogio,
                                             std::optional<std::filesystem::path>* guardado) {
    const auto restaurado = pasta / "loja.db.restaurar";
    if (!arquivos.existe(restaurado)) return false;

    std::string hora = dominio::texto_data_hora(relogio.agora_utc());
    std::replace(hora.begin(), hora.end(), ':', '-');
    const auto banco = pasta / "loja.db";
    const auto antigo = pasta / ("loja.db.antes-da-restauracao-" + hora);
    const auto falha_abrir = [] {
        return falha(dados::ErroDados::abrir("arquivos da restauração fora do lugar").texto());
    };

    std::vector<Movido> movidos;
    const bool ha_banco = arquivos.existe(banco);
    if (ha_banco) {
        if (!arquivos.renomear(banco, antigo)) {
            registrar("Não foi possível guardar o banco antigo.");
            return false;
        }
        movidos.push_back({banco, antigo, true});
        passo("banco-guardado");
    }
    // The companions follow the database set aside: this one, or, after a start killed between
    // the moves, the one an earlier start set aside. A "-wal" left beside the staged file would be
    // replayed into it.
    std::optional<std::filesystem::path> dono;
    if (ha_banco)
        dono = antigo;
    else if (arquivos.existe(com_sufixo(banco, "-wal")) ||
             arquivos.existe(com_sufixo(banco, "-shm")))
        dono = antigo_sem_wal(pasta, arquivos).value_or(antigo);
    if (dono) {
        for (std::string_view sufixo : {"-wal", "-shm"}) {
            auto de = com_sufixo(banco, sufixo);
            if (!arquivos.existe(de)) continue;
            auto para = com_sufixo(*dono, sufixo);
            bool wal = sufixo == "-wal";
            if (arquivos.renomear(de, para)) {
                movidos.push_back({de, para, wal});
                if (wal) passo("wal-guardado");
            } else if (wal) {
                registrar("Não foi possível guardar o banco antigo.");
                if (!desfazer(arquivos, movidos)) return falha_abrir();
                return false;
            }
        }
    }

    if (!arquivos.renomear(restaurado, banco)) {
        registrar("Não foi possível pôr o banco restaurado no lugar.");
        if (!desfazer(arquivos, movidos)) return falha_abrir();
        return false;
    }
    if (guardado && ha_banco) *guardado = antigo;
    passo("restaurado-no-lugar");
    return true;
}

Resultado<void> recusar_restauracao(const std::filesystem::path& pasta, so::Arquivos& arquivos,
                                    base::Relogio& relogio,
                                    const std::optional<std::filesystem::path>& guardado) {
    std::string hora = dominio::texto_data_hora(relogio.agora_utc());
    std::replace(hora.begin(), hora.end(), ':', '-');
    const auto banco = pasta / "loja.db";
    const auto recusado = pasta / ("loja.db.restauracao-recusada-" + hora);
    const auto falha_abrir = [] {
        return falha(dados::ErroDados::abrir("arquivos da restauração fora do lugar").texto());
    };
    // The refused database's companions first: none may stay beside the database coming back.
    for (std::string_view sufixo : {"-wal", "-shm"}) {
        const auto de = com_sufixo(banco, sufixo);
        if (arquivos.existe(de) && !arquivos.renomear(de, com_sufixo(recusado, sufixo)) &&
            sufixo == "-wal")
            return falha_abrir();
    }
    if (!guardado) {
        if (arquivos.existe(banco) && !arquivos.renomear(banco, recusado)) return falha_abrir();
    } else if (so::trocar_arquivos(banco, *guardado)) {
        passo("restauracao-trocada");
        for (std::string_view sufixo : {"-wal", "-shm"}) {
            const auto de = com_sufixo(*guardado, sufixo);
            if (arquivos.existe(de) && !arquivos.renomear(de, com_sufixo(banco, sufixo)) &&
                sufixo == "-wal")
                return falha_abrir();
        }
        // Failing that, the refused database keeps the set-aside name: nothing is lost.
        (void)arquivos.renomear(*guardado, recusado);
    } else {
        if (!arquivos.renomear(banco, recusado)) return falha_abrir();
        if (!arquivos.renomear(*guardado, banco)) return falha_abrir();
        for (std::string_view sufixo : {"-wal", "-shm"}) {
            const auto de = com_sufixo(*guardado, sufixo);
            if (arquivos.existe(de) && !arquivos.renomear(de, com_sufixo(banco, sufixo)) &&
                sufixo == "-wal")
                return falha_abrir();
        }
    }
    so::remover_arquivo(pasta / "loja.db.restaurar.chave");
    so::remover_arquivo(pasta / "loja.db.restaurar.auditoria");
    so::sincronizar_pasta(pasta);
    return {};
}

std::string texto_restauracao_desfeita(std::string_view causa) {
    return "A restauração do backup foi desfeita: o banco restaurado não abriu e os dados de "
           "antes dela continuam em uso. " +
           std::string(causa);
}

void remover_sobras_restauracao(const std::filesystem::path& pasta) {
    auto arquivos = so::listar_arquivos(pasta);
    if (!arquivos) return;
    for (const auto& arquivo : *arquivos) {
        const std::string_view nome = arquivo.nome;
        if (nome == "loja.db.restaurar.tmp" || nome.starts_with(".loja.db.restaurar.tmp.") ||
            nome.starts_with(".loja.db.restaurar.chave."))
            so::remover_arquivo(pasta / arquivo.nome);
    }
}

void completar_restauracao(dados::Banco& banco, const std::filesystem::path& pasta,
                           bool restaurado) {
    passo("banco-aberto");
    const auto arquivo_chave = pasta / "loja.db.restaurar.chave";
    if (!restaurado) {
        // A key file without a swap at this start: the swap of a start killed before its
        // completion (the database in place carries the key's id), or a staging that never got
        // its database in place.
        auto lido = so::ler_arquivo_inteiro(arquivo_chave, kMaximoArquivoChave);
        if (!lido) return;
        auto id = id_da_chave_restaurada(*lido);
        auto guardada = dados::ler_chave_backup(banco);
        if (!guardada) return;  // unreadable now: decided at a later start
        if (!id || guardada->chave_id != *id) {
            so::remover_arquivo(arquivo_chave);
            so::remover_arquivo(pasta / "loja.db.restaurar.auditoria");
            return;
        }
    }
    // The restore's entry into the restored office's own log, once: the note goes right after.
    const auto arquivo_auditoria = pasta / "loja.db.restaurar.auditoria";
    if (auto lido = so::ler_arquivo_inteiro(arquivo_auditoria, kMaximoArquivoChave)) {
        const auto nota = nlohmann::json::parse(lido->begin(), lido->end(), nullptr, false);
        const auto texto = [&](const char* chave) -> std::optional<std::string> {
            if (!nota.is_object()) return std::nullopt;
            auto i = nota.find(chave);
            if (i == nota.end() || !i->is_string()) return std::nullopt;
            return i->get<std::string>();
        };
        auto usuario = texto("usuario"), computador = texto("computador"), acao = texto("acao"),
             detalhe = texto("detalhe");
        if (usuario && computador && acao && detalhe)
            (void)dados::registrar_auditoria(banco, *usuario, *computador, *acao, *detalhe);
        passo("restauracao-auditada");
        so::remover_arquivo(arquivo_auditoria);
    }
    concluir_restauracao(banco, pasta);
    passo("restauracao-concluida");
}

}  // namespace quorvel::app
