#include "app/inicio/configuracao.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/estado/aplicacao.hpp"
#include "app/estado/estado.hpp"
#include "app/inicio/entrada.hpp"
#include "app/inicio/janela_principal.hpp"
#include "app/inicio/restauracao.hpp"
#include "app/inicio/servicos_vizinhos.hpp"
#include "app/servicos/agendador_backup.hpp"
#include "app/servicos/atualizacao.hpp"
#include "app/servicos/backup_local.hpp"
#include "app/servicos/suporte.hpp"
#include "backup/pastas.hpp"
#include "dados/backup.hpp"
#include "dominio/hash.hpp"
#include "plataforma/sessao.hpp"
#include "so/ambiente.hpp"
#include "so/arquivos.hpp"
#include "so/arquivos_privados.hpp"
#include "so/programa.hpp"
#include "so/trava_pasta.hpp"

namespace quorvel::app {

namespace {

constexpr std::string_view kTextoJaAberto = "O Quorvel já está aberto com esta pasta de dados.";
constexpr std::string_view kTextoPastaSemTrava =
    "Não foi possível reservar a pasta de dados para este programa";

// The refusal of a data folder that can't be made or reserved: why, where the system says
// something the office can act on, and which folder.
std::string texto_pasta_sem_trava(const std::filesystem::path& pasta, std::error_code erro) {
    std::string motivo;
    if (erro == std::errc::read_only_file_system)
        motivo = "a pasta está num disco só de leitura";
    else if (erro == std::errc::not_a_directory)
        motivo = "o caminho não é uma pasta";
    else if (erro == std::errc::permission_denied || erro == std::errc::operation_not_permitted)
        motivo = "este usuário não tem permissão para gravar na pasta";
    else if (erro == std::errc::no_space_on_device)
        motivo = "o disco está cheio";
    else if (erro == std::errc::too_many_symbolic_link_levels)
        motivo = "o arquivo .quorvel.trava da pasta é um atalho";
    std::string texto(kTextoPastaSemTrava);
    if (!motivo.empty()) texto += ": " + motivo;
    return texto + " (" + pasta.string() + ").";
}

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

// The application id that stands for one data folder on the session bus.
std::string id_da_pasta(const std::filesystem::path& pasta) {
    dominio::Sha256 hash;
    hash.atualizar(dominio::bytes_de(pasta.string()));
    return "org.telmaris.quorvel.p" + dominio::hex(hash.finalizar()).substr(0, 32);
}

// One program per data folder: the folder's lock decides. A start that finds it held asks the
// running program to come to the front and ends; the holder answers such requests.
Resultado<void> ser_o_unico_na_pasta(Aplicacao& app, const std::filesystem::path& pasta) {
    auto travada = so::travar_pasta_dados(pasta);
    if (!travada) return falha(texto_pasta_sem_trava(pasta, travada.erro()));
    const std::string id = id_da_pasta(pasta);
    if (!*travada) {
        (void)app.shell.pedir_frente(id);
        return falha(std::string(kTextoJaAberto));
    }
    app.shell.atender_pedidos_de_frente(id, [&app] { mostrar_janela_principal(app); });
    return {};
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
            return falha(texto_pasta_sem_trava(*pasta, criada.erro()));
        estado->pasta_dados = *pasta;
        if (auto unico = ser_o_unico_na_pasta(app, *pasta); !unico) return unico;
        // Nothing runs on the folder yet: what is there of a run is what a killed one left.
        remover_sobras_restauracao(*pasta);
        backup::remover_sobras_backup(pasta_backups(*pasta));

        std::optional<std::filesystem::path> guardado;
        auto swap = aplicar_restauracao_pendente(*pasta, app.arquivos, app.relogio, &guardado);
        if (!swap) return swap.falha();
        restaurado = *swap;

        const auto abrir = [&] {
            return execucao.esperar(
                [&] { return dados::abrir_banco(*pasta / "loja.db", app.relogio); });
        };
        // A restored database that isn't this program's or doesn't open here: the office goes on
        // with its own data, and the backup status says why.
        std::optional<std::string> recusa;
        const auto recusar = [&](std::string causa) -> Resultado<void> {
            if (auto recusada = recusar_restauracao(*pasta, app.arquivos, app.relogio, guardado);
                !recusada)
                return recusada;
            restaurado = false;
            recusa = texto_restauracao_desfeita(causa);
            return {};
        };
        if (restaurado) {
            auto estrutura = execucao.esperar(
                [&] { return dados::conferir_estrutura(*pasta / "loja.db", app.relogio); });
            if (!estrutura)
                if (auto r = recusar(estrutura.erro().texto()); !r) return r;
        }
        auto banco = abrir();
        if (!banco && restaurado) {
            if (auto r = recusar(banco.erro().texto()); !r) return r;
            banco = abrir();
        }
        if (banco && recusa)
            if (auto g = estado->estado_backup->travar()) (*g)->ultimo_erro = *recusa;
        if (!banco) return falha(banco.erro().texto());
        estado->banco = std::move(*banco);
        execucao.esperar(
            [&] { completar_restauracao(*estado->banco, *estado->pasta_dados, restaurado); });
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
