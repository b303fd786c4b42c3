#include "app/inicio/janela_principal.hpp"

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/servicos/agendador_backup.hpp"
#include "app/transporte/interface_embutida.hpp"
#include "dados/backup.hpp"

namespace quorvel::app {

void mostrar_janela_principal(Aplicacao& app) {
    if (so::JanelaApp* janela = app.shell.janela(kRotuloJanelaPrincipal))
        so::trazer_para_frente(*janela);
}

// "Sair" on the office server with automatic backups on: a closing backup first, the window
// hidden meanwhile, for at most kEsperaBackupDeFechamento; anywhere else the program ends at once.
void sair_pela_bandeja(Aplicacao& app) {
    auto estado = app.estado();
    if (!estado || estado->demonstracao || !estado->banco ||
        papel_atual(*estado->estado_rede) != PapelRede::servidor) {
        app.shell.sair(0);
        return;
    }
    if (so::JanelaApp* janela = app.shell.janela(kRotuloJanelaPrincipal)) janela->esconder();
    app.execucao.bloqueante([&app, estado] {
        auto config = dados::ler_config_backup(*estado->banco);
        if (config && config->ativo) {
            auto agenda = agenda_do_estado(*estado);
            aguardar_backup_de_fechamento(agenda, kEsperaBackupDeFechamento);
        }
        app.shell.postar([&app] { app.shell.sair(0); });
    });
}

void tratar_menu_bandeja(Aplicacao& app, std::string_view id) {
    if (id == "sair")
        sair_pela_bandeja(app);
    else if (id == "abrir")
        mostrar_janela_principal(app);
}

void tratar_icone_bandeja(Aplicacao& app, so::EventoBandeja evento) {
    if (evento == so::EventoBandeja::clique_esquerdo) mostrar_janela_principal(app);
}

bool servidor_ativo(Aplicacao& app) {
    auto estado = app.estado();
    return estado && papel_atual(*estado->estado_rede) == PapelRede::servidor;
}

bool tratar_pedido_de_fechar(Aplicacao& app) {
    if (!servidor_ativo(app)) return true;
    if (so::JanelaApp* janela = app.shell.janela(kRotuloJanelaPrincipal)) janela->esconder();
    return false;
}

Resultado<void> criar_bandeja(Aplicacao& app) {
    so::DefinicaoBandeja bandeja;
    bandeja.id = "principal";
    bandeja.dica = std::string(app.contexto.identidade.nome);
    bandeja.icone_png = icone_do_programa();
    bandeja.itens = {{"abrir", "Abrir Quorvel"},
                     {"sair", "Sair (desliga o servidor do escritório)"}};
    bandeja.menu_no_clique_esquerdo = false;
    bandeja.ao_escolher = [&app](const std::string& id) { tratar_menu_bandeja(app, id); };
    bandeja.ao_evento = [&app](so::EventoBandeja evento) { tratar_icone_bandeja(app, evento); };
    return app.shell.criar_bandeja(std::move(bandeja));
}

void preparar_janela_principal(Aplicacao& app) {
    so::JanelaApp* janela = app.shell.janela(kRotuloJanelaPrincipal);
    if (!janela) return;
    janela->ao_pedir_fechar([&app] { return tratar_pedido_de_fechar(app); });
    if (app.tem_argumento("--bandeja") && servidor_ativo(app)) janela->esconder();
}

}  // namespace quorvel::app
