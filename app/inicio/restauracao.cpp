#include "app/inicio/restauracao.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "dados/erro.hpp"
#include "dominio/calendario.hpp"

namespace quorvel::app {

namespace {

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

}  // namespace

Resultado<bool> aplicar_restauracao_pendente(const std::filesystem::path& pasta,
                                             so::Arquivos& arquivos, base::Relogio& relogio) {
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
    if (arquivos.existe(banco)) {
        if (!arquivos.renomear(banco, antigo)) {
            registrar("Não foi possível guardar o banco antigo.");
            return false;
        }
        movidos.push_back({banco, antigo, true});
        for (std::string_view sufixo : {"-wal", "-shm"}) {
            auto de = com_sufixo(banco, sufixo);
            if (!arquivos.existe(de)) continue;
            auto para = com_sufixo(antigo, sufixo);
            bool wal = sufixo == "-wal";
            if (arquivos.renomear(de, para)) {
                movidos.push_back({de, para, wal});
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
    return true;
}

}  // namespace quorvel::app
