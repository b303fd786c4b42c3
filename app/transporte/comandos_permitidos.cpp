#include "app/transporte/comandos_permitidos.hpp"

#include <algorithm>
#include <iterator>

namespace quorvel::app {
namespace {

constexpr std::string_view kComandos[] = {
    "abrir_externo",
    "alterar_nome_escritorio",
    "atendimento_painel",
    "atualizacao_instalar",
    "atualizacao_procurar",
    "atualizacao_situacao",
    "auditoria_conferir",
    "backup_chave_recuperacao",
    "backup_configurar",
    "backup_fazer_agora",
    "backup_nuvem_ativar",
    "backup_nuvem_confirmar",
    "backup_nuvem_desativar",
    "backup_nuvem_pedir_codigo",
    "backup_nuvem_restaurar",
    "backup_restaurar",
    "backup_situacao",
    "calculadora_classificacoes",
    "calculadora_situacao",
    "captura_executar",
    "captura_listar",
    "captura_resumos",
    "certificado_remover",
    "certificado_salvar",
    "cliente_definir_ativo",
    "cliente_obter",
    "cliente_salvar",
    "clientes_importar",
    "clientes_importar_previa",
    "clientes_listar",
    "clientes_responsaveis",
    "clientes_resumo",
    "configurar_nome_loja",
    "consultar_cep",
    "consultar_cnpj",
    "contato_registrar",
    "contatos_listar",
    "documento_padrao_adicionar",
    "documento_padrao_ativo",
    "documentos_padrao_listar",
    "entrega_confirmar",
    "entrega_registrar",
    "entregas_listar",
    "gestao_entrar",
    "gestao_sair",
    "gestao_situacao",
    "honorarios_cobranca_baixar",
    "honorarios_cobranca_cancelar",
    "honorarios_cobranca_contato",
    "honorarios_cobranca_pix",
    "honorarios_cobranca_reabrir",
    "honorarios_cobrancas",
    "honorarios_contrato_ativo",
    "honorarios_contrato_reajustar",
    "honorarios_contrato_salvar",
    "honorarios_contratos",
    "honorarios_gerar",
    "honorarios_painel",
    "honorarios_pix_obter",
    "honorarios_pix_salvar",
    "honorarios_reajustes",
    "info_app",
    "instalacao_criar_dono",
    "instalacao_precisa_dono",
    "modelo_definir_ativo",
    "modelo_salvar",
    "modelos_listar",
    "nota_detalhe",
    "nota_xml",
    "notas_conferir",
    "notas_importar",
    "notas_listar",
    "notas_reabrir",
    "notas_resumo",
    "obrigacao_baixar",
    "obrigacoes_atualizar",
    "obrigacoes_excecoes",
    "obrigacoes_gerar",
    "obrigacoes_listar",
    "obrigacoes_remover_excecao",
    "obrigacoes_resumo",
    "obter_loja",
    "rede_firewall",
    "rede_gerar_codigo",
    "rede_liberar_firewall",
    "rede_ligacao",
    "rede_parear",
    "rede_procurar",
    "rede_remover_estacao",
    "rede_sincronizar",
    "rede_situacao",
    "rede_sozinho",
    "rede_virar_servidor",
    "selo_situacao",
    "senha_recuperar_confirmar",
    "senha_recuperar_pedir",
    "senha_recuperar_situacao",
    "sessao_definir_tempo",
    "sessao_tempo",
    "simulacao_abrir",
    "simulacao_salvar",
    "simulacoes_listar",
    "simulador_calcular",
    "solicitacao_adicionar_item",
    "solicitacao_detalhe",
    "solicitacao_marcar_item",
    "solicitacoes_gerar",
    "solicitacoes_listar",
    "suporte_aceitar",
    "suporte_atencao",
    "suporte_captura",
    "suporte_controle",
    "suporte_encerrar",
    "suporte_entrada",
    "suporte_estado",
    "suporte_historico",
    "suporte_oferta",
    "suporte_pendente",
    "suporte_recusar",
    "suporte_retirar_controle",
    "suporte_situacao",
    "tarefa_cancelar",
    "tarefa_detalhe",
    "tarefa_marcar_item",
    "tarefa_mover",
    "tarefa_salvar",
    "tarefas_carga",
    "tarefas_listar",
    "usuarios_alterar",
    "usuarios_criar",
    "usuarios_listar",
    "usuarios_redefinir_senha",
};

static_assert(std::size(kComandos) == 132);
static_assert(std::ranges::is_sorted(kComandos));
static_assert(std::ranges::adjacent_find(kComandos) == std::end(kComandos));

enum Janelas : unsigned { principal = 1u, suporte = 2u };

struct Concessao {
    std::string_view chave;
    unsigned janelas;
};

// The grants beyond "every command to the main window".
constexpr Concessao kExtras[] = {
    {"plugin:event|emit", principal | suporte},   {"plugin:event|emit_to", principal | suporte},
    {"plugin:event|listen", principal | suporte}, {"plugin:event|unlisten", principal | suporte},
    {"plugin:window|set_title", principal},       {"plugin:window|start_dragging", suporte},
    {"suporte_encerrar", principal | suporte},    {"suporte_retirar_controle", principal | suporte},
    {"suporte_situacao", principal | suporte},
};

static_assert(std::ranges::is_sorted(kExtras, {}, &Concessao::chave));

unsigned janela_de(std::string_view rotulo) {
    if (rotulo == kJanelaPrincipal) return principal;
    if (rotulo == kJanelaSuporte) return suporte;
    return 0;
}

unsigned janelas_da_chave(std::string_view chave) {
    auto extra = std::ranges::lower_bound(kExtras, chave, {}, &Concessao::chave);
    if (extra != std::end(kExtras) && extra->chave == chave) return extra->janelas;
    if (std::ranges::binary_search(kComandos, chave)) return principal;
    return 0;
}

}  // namespace

bool comando_permitido(std::string_view janela, std::string_view chave) {
    return (janela_de(janela) & janelas_da_chave(chave)) != 0;
}

std::span<const std::string_view> comandos_da_interface() {
    return kComandos;
}

}  // namespace quorvel::app
