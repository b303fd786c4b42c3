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

namespace {

// Which end the program takes when asked to end.
enum class Fim { ja, esconder_e_fazer_backup, avisar_e_fazer_backup };

// The office server (the program keeps running for the stations) and a computer working alone
// make a closing backup; a station, the demonstration and a start without a database end at once.
Fim fim_do_programa(Aplicacao& app) {
    auto estado = app.estado();
    if (!estado || estado->demonstracao || !estado->banco) return Fim::ja;
    switch (papel_atual(*estado->estado_rede)) {
        case PapelRede::servidor:
            return Fim::esconder_e_fazer_backup;
        case PapelRede::sozinho:
            return Fim::avisar_e_fazer_backup;
        case PapelRede::caixa:
            break;
    }
    return Fim::ja;
}

// Ends the program once the closing backup is over (when automatic backups are on), at most
// kEsperaBackupDeFechamento later. On a computer working alone the window stays and its page
// shows that the backup is being made; on the office server it is hidden meanwhile.
void encerrar_com_backup(Aplicacao& app, Fim fim) {
    auto estado = app.estado();
    if (fim == Fim::ja || !estado) {
        app.shell.sair(0);
        return;
    }
    if (app.encerrando.exchange(true)) return;
    if (fim == Fim::esconder_e_fazer_backup)
        if (so::JanelaApp* janela = app.shell.janela(kRotuloJanelaPrincipal)) janela->esconder();
    app.execucao.bloqueante([&app, estado, fim] {
        auto config = dados::ler_config_backup(*estado->banco);
        if (config && config->ativo) {
            if (fim == Fim::avisar_e_fazer_backup)
                app.shell.postar([&app] {
                    if (so::JanelaApp* janela = app.shell.janela(kRotuloJanelaPrincipal))
                        janela->executar_script(std::string(kScriptAvisoDeFechamento));
                });
            auto agenda = agenda_do_estado(*estado);
            aguardar_backup_de_fechamento(agenda, kEsperaBackupDeFechamento);
        }
        app.shell.postar([&app] { app.shell.sair(0); });
    });
}

}  // namespace

void tratar_menu_bandeja(Aplicacao& app, std::string_view id) {
    if (id == "sair")
        encerrar_com_backup(app, fim_do_programa(app));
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
    // Already ending: the closing backup runs, the window stays until then.
    if (app.encerrando) return false;
    if (servidor_ativo(app)) {
        if (so::JanelaApp* janela = app.shell.janela(kRotuloJanelaPrincipal)) janela->esconder();
        return false;
    }
    const Fim fim = fim_do_programa(app);
    if (fim == Fim::ja) return true;
    encerrar_com_backup(app, fim);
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
