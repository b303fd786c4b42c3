#include "app/inicio/configuracao.hpp"

#include <filesystem>
#include <optional>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/inicio/entrada.hpp"
#include "app/inicio/janela_principal.hpp"
#include "app/inicio/restauracao.hpp"
#include "app/inicio/servicos_vizinhos.hpp"
#include "app/servicos/agendador_backup.hpp"
#include "app/servicos/atualizacao.hpp"
#include "app/servicos/suporte.hpp"
#include "plataforma/sessao.hpp"
#include "so/ambiente.hpp"
#include "so/arquivos.hpp"
#include "so/arquivos_privados.hpp"
#include "so/programa.hpp"

namespace quorvel::app {

namespace {

// The folder `calculadora-receita` beside the program (or in the folder the settings name).
std::optional<std::filesystem::path> pasta_da_calculadora(const Aplicacao& app) {
    auto programa = pasta_do_programa(app);
    if (!programa) return std::nullopt;
    return *programa / "calculadora-receita";
}

void iniciar_calculadora_se_houver(Aplicacao& app, Estado& estado) {
    auto pasta = pasta_da_calculadora(app);
    if (pasta && so::e_pasta(*pasta)) {
        definir_situacao_calculadora(*estado.estado_calculadora,
                                     {EstadoCalculadora::Fase::iniciando, {}});
        app.execucao.bloqueante([pasta = *pasta, registro = estado.estado_calculadora] {
            iniciar_calculadora(pasta, registro);
        });
    } else {
        definir_situacao_calculadora(
            *estado.estado_calculadora,
            {EstadoCalculadora::Fase::ausente, std::string(kTextoCalculadoraAusente)});
    }
}

void iniciar_tarefas(Aplicacao& app, const Estado& estado) {
    iniciar_tarefa_atualizacao(app, estado);
    acompanhar_suporte(app.execucao, [&app] { sincronizar_suporte(app); });
    if (estado.demonstracao) return;
    app.execucao.em_thread_propria(
        "qv-backups", [agenda = agenda_do_estado(estado)] { agendar_backups(agenda); });
}

}  // namespace

Resultado<void> configurar_aplicacao(Aplicacao& app) {
    auto estado = std::make_shared<Estado>(app.relogio);
    so::Execucao& execucao = app.execucao;

    // Mode and name.
    estado->demonstracao = modo_demonstracao(app.argumentos, so::valor_do_ambiente("KX_QV_DEMO"));
    estado->computador = nome_estacao(so::valor_do_ambiente("COMPUTERNAME"));

    // Database: in memory for the demonstration, else loja.db in the data folder, after a
    // pending restore.
    bool restaurado = false;
    if (estado->demonstracao) {
        auto banco = execucao.esperar([&] { return abrir_banco_demonstracao(app.relogio); });
        if (!banco) return falha(banco.erro().texto());
        estado->banco = std::move(*banco);
    } else {
        auto pasta = escolher_pasta_dados(so::valor_do_ambiente("KX_QV_PASTA_DADOS"),
                                          app.contexto.identidade.identificador);
        if (!pasta) return pasta.falha();
        // Private when new (0700); an existing folder keeps the mode its owner gave it.
        if (auto criada = so::criar_pasta_privada(*pasta); !criada)
            return falha(criada.erro().message());
        estado->pasta_dados = *pasta;

        auto swap = aplicar_restauracao_pendente(*pasta, app.arquivos, app.relogio);
        if (!swap) return swap.falha();
        restaurado = *swap;

        auto banco =
            execucao.esperar([&] { return dados::abrir_banco(*pasta / "loja.db", app.relogio); });
        if (!banco) return falha(banco.erro().texto());
        estado->banco = std::move(*banco);
        if (restaurado)
            execucao.esperar([&] { concluir_restauracao(*estado->banco, *estado->pasta_dados); });
    }

    // The platform client, with this installation's identifier and the stored account session.
    if (!estado->demonstracao) {
        estado->plataforma = std::make_shared<ClientePlataforma>(
            app.relogio,
            plataforma::ConfiguracaoPlataforma{
                app.servicos.url_plataforma, app.servicos.chave_plataforma, app.servicos.ca_extra});
        // A failure here leaves the identifier unknown: the cloud commands then say so.
        execucao.esperar(
            [&] { (void)plataforma::preparar_conta(*estado->plataforma, estado->banco); });
    }

    // Network, then what depends on this computer's role.
    execucao.esperar([&] {
        (void)iniciar_rede(ServicosRede{app.execucao, app.publicador_mdns}, estado->computador,
                           estado->estado_rede, estado->acordar_sincronizacao, estado->banco,
                           estado->plataforma);
    });
    bool estacao = papel_atual(*estado->estado_rede) == PapelRede::caixa;

    if (!estacao) {
        bool gerou = execucao.esperar(
            [&] { return gerar_obrigacoes_atuais(*estado->banco, app.relogio).ok(); });
        if (gerou && estado->demonstracao)
            execucao.esperar([&] {
                (void)atualizar_datas_demonstracao(*estado->banco,
                                                   dominio::data_de_hoje(app.relogio));
            });
    }

    if (!estado->demonstracao) iniciar_calculadora_se_houver(app, *estado);

    if (!estado->demonstracao && !estacao) {
        auto selo = execucao.esperar([&] {
            return conferir_selo_usuarios(*estado->banco, *estado->pasta_dados, estado->computador);
        });
        **estado->estado_selo.travar() = std::move(selo);
    }

    auto minutos = execucao.esperar([&] { return ler_tempo_sessao(*estado->banco); });
    if (minutos && *minutos > 0)
        **estado->tempo_sessao.travar() = std::chrono::seconds(std::int64_t{*minutos} * 60);

    // From here every command can reach the state.
    app.registrar_estado(estado);

    if (auto bandeja = criar_bandeja(app); !bandeja) return bandeja;
    preparar_janela_principal(app);
    iniciar_tarefas(app, *estado);
    return {};
}

}  // namespace quorvel::app
