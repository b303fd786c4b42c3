/*
 * Builds the table of the application's commands and finds an entry in it by name. montar writes
 * the rows grouped by subject and sorts them; registro_de_comandos keeps that one result for the
 * life of the process, and procurar_comando searches it by halving. The search relies on the sort,
 * so nothing may reorder the table afterwards. Each entry pairs a name with a mode and one
 * handler, placed in the slot that fits the handler's type. Once built, the table is only read, so
 * threads can share it without a lock.
 */
#include "app/comandos/registro.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "app/comandos/aplicativo.hpp"
#include "app/comandos/atendimento.hpp"
#include "app/comandos/atualizacao.hpp"
#include "app/comandos/backup.hpp"
#include "app/comandos/backup_nuvem.hpp"
#include "app/comandos/calculadora.hpp"
#include "app/comandos/captura.hpp"
#include "app/comandos/certificados.hpp"
#include "app/comandos/clientes.hpp"
#include "app/comandos/conferencia.hpp"
#include "app/comandos/consultas.hpp"
#include "app/comandos/gestao.hpp"
#include "app/comandos/honorarios.hpp"
#include "app/comandos/loja.hpp"
#include "app/comandos/notas.hpp"
#include "app/comandos/obrigacoes.hpp"
#include "app/comandos/recuperacao.hpp"
#include "app/comandos/rede.hpp"
#include "app/comandos/rede_local.hpp"
#include "app/comandos/restauracao.hpp"
#include "app/comandos/selo.hpp"
#include "app/comandos/simulador.hpp"
#include "app/comandos/suporte.hpp"
#include "app/comandos/suporte_tela.hpp"
#include "app/comandos/tarefas.hpp"
#include "app/comandos/usuarios.hpp"

namespace quorvel::app {

namespace {

// Marks the entry synchronous and fills the first of the three handler slots, leaving the other
// two empty. A handler that blocks on the database or the network belongs in assinc instead, so
// that the dispatcher runs it as a task.
EntradaComando sinc(std::string_view nome, Manipulador m) {
    return {nome, Modo::sincrono, std::move(m), {}, {}};
}

// Fills the same slot as sinc; the mode is the only difference, so moving a command between the
// two changes one word in its row. The office network commands all use this one, since they block
// on the database, on programs or on the network.
EntradaComando assinc(std::string_view nome, Manipulador m) {
    return {nome, Modo::assincrono, std::move(m), {}, {}};
}

// Takes a handler of another type, ManipuladorTexto, and puts it in the last slot, so the first
// one stays empty. The mode is the same as assinc's and doesn't tell the two kinds apart: whoever
// runs an entry has to look at which slot is filled.
EntradaComando assinc_em_texto(std::string_view nome, ManipuladorTexto m) {
    return {nome, Modo::assincrono, {}, {}, std::move(m)};
}

// A new command needs its header included above and a row here; the row's position is free, since
// the sort puts it in place. Name and function are tied only by the row: the compiler doesn't
// notice a misspelt name, or a row that points to another command's handler of the same type.
// Names are kept as views, which works because string literals live as long as the program; a name
// built at run time could end before the table does.
std::vector<EntradaComando> montar() {
    // abrir_externo is written out in full because its handler goes in the middle slot, which none
    // of the helpers fills. The braces copy the rows into the vector, so the handler types have to
    // stay copyable.
    std::vector<EntradaComando> tabela{
        // Application shell.
        {"abrir_externo", Modo::sincrono, {}, abrir_externo, {}},
        assinc("alterar_nome_escritorio", alterar_nome_escritorio),
        assinc("configurar_nome_loja", configurar_nome_loja),
        assinc("obter_loja", obter_loja),
        sinc("info_app", info_app),
        // Data store.
        assinc("auditoria_conferir", auditoria_conferir),
        sinc("selo_situacao", selo_situacao),
        // Users and sessions.
        assinc("gestao_entrar", gestao_entrar),
        sinc("gestao_sair", gestao_sair),
        sinc("gestao_situacao", gestao_situacao),
        assinc("sessao_tempo", sessao_tempo),
        assinc("sessao_definir_tempo", sessao_definir_tempo),
        assinc("usuarios_criar", usuarios_criar),
        assinc("usuarios_alterar", usuarios_alterar),
        assinc("usuarios_redefinir_senha", usuarios_redefinir_senha),
        assinc("usuarios_listar", usuarios_listar),
        assinc("instalacao_precisa_dono", instalacao_precisa_dono),
        assinc("instalacao_criar_dono", instalacao_criar_dono),
        // Client registry.
        assinc("cliente_definir_ativo", cliente_definir_ativo),
        assinc("cliente_obter", cliente_obter),
        assinc("cliente_salvar", cliente_salvar),
        assinc("clientes_importar", clientes_importar),
        assinc("clientes_importar_previa", clientes_importar_previa),
        assinc("clientes_listar", clientes_listar),
        assinc("clientes_responsaveis", clientes_responsaveis),
        assinc("clientes_resumo", clientes_resumo),
        assinc("consultar_cep", consultar_cep),
        assinc("consultar_cnpj", consultar_cnpj),
        // Obligations.
        assinc("modelo_definir_ativo", modelo_definir_ativo),
        assinc("modelo_salvar", modelo_salvar),
        assinc("modelos_listar", modelos_listar),
        assinc("obrigacao_baixar", obrigacao_baixar),
        assinc("obrigacoes_atualizar", obrigacoes_atualizar),
        assinc("obrigacoes_excecoes", obrigacoes_excecoes),
        assinc("obrigacoes_gerar", obrigacoes_gerar),
        assinc_em_texto("obrigacoes_listar", obrigacoes_listar),
        assinc("obrigacoes_remover_excecao", obrigacoes_remover_excecao),
        assinc("obrigacoes_resumo", obrigacoes_resumo),
        // Tax-reform simulator and reference calculator.
        assinc("calculadora_classificacoes", calculadora_classificacoes),
        sinc("calculadora_situacao", calculadora_situacao),
        assinc("simulacao_abrir", simulacao_abrir),
        assinc("simulacao_salvar", simulacao_salvar),
        assinc("simulacoes_listar", simulacoes_listar),
        assinc("simulador_calcular", simulador_calcular),
        // Fiscal document vault.
        assinc("nota_detalhe", nota_detalhe),
        assinc("nota_xml", nota_xml),
        assinc("notas_conferir", notas_conferir),
        assinc("notas_importar", notas_importar),
        assinc("notas_listar", notas_listar),
        assinc("notas_reabrir", notas_reabrir),
        assinc("notas_resumo", notas_resumo),
        // NF-e capture.
        assinc("captura_executar", captura_executar),
        assinc("captura_listar", captura_listar),
        assinc("captura_resumos", captura_resumos),
        assinc("certificado_remover", certificado_remover),
        assinc("certificado_salvar", certificado_salvar),
        // Fees and billing.
        assinc("honorarios_cobranca_baixar", honorarios_cobranca_baixar),
        assinc("honorarios_cobranca_cancelar", honorarios_cobranca_cancelar),
        assinc("honorarios_cobranca_contato", honorarios_cobranca_contato),
        assinc("honorarios_cobranca_pix", honorarios_cobranca_pix),
        assinc("honorarios_cobranca_reabrir", honorarios_cobranca_reabrir),
        assinc_em_texto("honorarios_cobrancas", honorarios_cobrancas),
        assinc("honorarios_contrato_ativo", honorarios_contrato_ativo),
        assinc("honorarios_contrato_reajustar", honorarios_contrato_reajustar),
        assinc("honorarios_contrato_salvar", honorarios_contrato_salvar),
        assinc_em_texto("honorarios_contratos", honorarios_contratos),
        assinc("honorarios_gerar", honorarios_gerar),
        assinc("honorarios_painel", honorarios_painel),
        assinc("honorarios_pix_obter", honorarios_pix_obter),
        assinc("honorarios_pix_salvar", honorarios_pix_salvar),
        assinc("honorarios_reajustes", honorarios_reajustes),
        // Client service desk.
        assinc("atendimento_painel", atendimento_painel),
        assinc("contato_registrar", contato_registrar),
        assinc("contatos_listar", contatos_listar),
        assinc("documento_padrao_adicionar", documento_padrao_adicionar),
        assinc("documento_padrao_ativo", documento_padrao_ativo),
        assinc("documentos_padrao_listar", documentos_padrao_listar),
        assinc("entrega_confirmar", entrega_confirmar),
        assinc("entrega_registrar", entrega_registrar),
        assinc_em_texto("entregas_listar", entregas_listar),
        assinc("solicitacao_adicionar_item", solicitacao_adicionar_item),
        assinc("solicitacao_detalhe", solicitacao_detalhe),
        assinc("solicitacao_marcar_item", solicitacao_marcar_item),
        assinc("solicitacoes_gerar", solicitacoes_gerar),
        assinc_em_texto("solicitacoes_listar", solicitacoes_listar),
        // Task board.
        assinc("tarefa_cancelar", tarefa_cancelar),
        assinc("tarefa_detalhe", tarefa_detalhe),
        assinc("tarefa_marcar_item", tarefa_marcar_item),
        assinc("tarefa_mover", tarefa_mover),
        assinc("tarefa_salvar", tarefa_salvar),
        assinc("tarefas_carga", tarefas_carga),
        assinc_em_texto("tarefas_listar", tarefas_listar),
        // Platform account and password recovery.
        assinc("senha_recuperar_confirmar", senha_recuperar_confirmar),
        assinc("senha_recuperar_pedir", senha_recuperar_pedir),
        assinc("senha_recuperar_situacao", senha_recuperar_situacao),
        // Backup and restore.
        assinc("backup_chave_recuperacao", backup_chave_recuperacao),
        assinc("backup_configurar", backup_configurar),
        assinc("backup_fazer_agora", backup_fazer_agora),
        assinc("backup_nuvem_ativar", backup_nuvem_ativar),
        assinc("backup_nuvem_confirmar", backup_nuvem_confirmar),
        assinc("backup_nuvem_desativar", backup_nuvem_desativar),
        assinc("backup_nuvem_pedir_codigo", backup_nuvem_pedir_codigo),
        assinc("backup_nuvem_restaurar", backup_nuvem_restaurar),
        assinc("backup_restaurar", backup_restaurar),
        assinc("backup_situacao", backup_situacao),
        assinc("confirmacao_cancelar", confirmacao_cancelar),
        // Office network.
        assinc("rede_firewall", rede_firewall),
        assinc("rede_gerar_codigo", rede_gerar_codigo),
        assinc("rede_liberar_firewall", rede_liberar_firewall),
        assinc("rede_ligacao", rede_ligacao),
        assinc("rede_parear", rede_parear),
        assinc("rede_procurar", rede_procurar),
        assinc("rede_remover_estacao", rede_remover_estacao),
        assinc("rede_sincronizar", rede_sincronizar),
        assinc("rede_situacao", rede_situacao),
        assinc("rede_sozinho", rede_sozinho),
        assinc("rede_virar_servidor", rede_virar_servidor),
        // Updates.
        assinc("atualizacao_instalar", atualizacao_instalar),
        assinc("atualizacao_procurar", atualizacao_procurar),
        sinc("atualizacao_situacao", atualizacao_situacao),
        // Remote support.
        assinc("suporte_aceitar", suporte_aceitar),
        assinc("suporte_atencao", suporte_atencao),
        assinc("suporte_captura", suporte_captura),
        assinc("suporte_controle", suporte_controle),
        assinc("suporte_encerrar", suporte_encerrar),
        assinc("suporte_entrada", suporte_entrada),
        assinc("suporte_estado", suporte_estado),
        assinc("suporte_historico", suporte_historico),
        assinc("suporte_oferta", suporte_oferta),
        assinc("suporte_pendente", suporte_pendente),
        assinc("suporte_recusar", suporte_recusar),
        assinc("suporte_retirar_controle", suporte_retirar_controle),
        sinc("suporte_situacao", suporte_situacao),
        assinc("suporte_tela_conferir", suporte_tela_conferir),
        assinc("suporte_tela_controle", suporte_tela_controle),
        assinc("suporte_tela_encerrar", suporte_tela_encerrar),
        assinc("suporte_tela_eventos", suporte_tela_eventos),
        assinc("suporte_tela_iniciar", suporte_tela_iniciar),
        assinc("suporte_tela_monitores", suporte_tela_monitores),
    };
    // The search needs this order and would miss registered commands without it. Names compare
    // byte by byte, and '_' comes before the small letters, so "cliente_salvar" sorts ahead of
    // "clientes_importar". A name should appear only once: std::sort doesn't keep equal entries in
    // their written order, so with two rows of one name it is open which of them a search returns.
    std::sort(tabela.begin(), tabela.end(),
              [](const EntradaComando& a, const EntradaComando& b) { return a.nome < b.nome; });
    return tabela;
}

}  // namespace

std::span<const EntradaComando> registro_de_comandos() {
    // Built by the first call, not at program start; C++ lets one thread build it while the others
    // wait, and a build that throws is tried again by the next call. The vector doesn't change
    // after that, so the span and the entry pointers taken from it stay valid until the program's
    // statics are destroyed.
    static const std::vector<EntradaComando> tabela = montar();
    return tabela;
}

const EntradaComando* procurar_comando(std::string_view nome) {
    return procurar_comando(registro_de_comandos(), nome);
}

// Needs `tabela` in ascending order of name; with another order it can answer null for a name that
// is there. The pointer leads into the caller's table and is valid only as long as that storage.
const EntradaComando* procurar_comando(std::span<const EntradaComando> tabela,
                                       std::string_view nome) {
    auto i =
        std::lower_bound(tabela.begin(), tabela.end(), nome,
                         [](const EntradaComando& e, std::string_view n) { return e.nome < n; });
    // lower_bound stops at the first entry not below the name, so equality still has to be tested:
    // "rede_ligar" stops at "rede_parear", the entry after "rede_ligacao", and gives null. A name
    // beyond the last entry, or an empty table, stops at the end, which is ruled out before `i` is
    // read. The match is exact, capitals included.
    return i != tabela.end() && i->nome == nome ? &*i : nullptr;
}

}  // namespace quorvel::app
