// Operações do atendimento: painel, pedidos de documentos do mês, lista de documentos pedidos
// todo mês, entregas aos clientes e histórico de contatos.

import { chamarComando } from '../comandos';

export type Canal = 'whatsapp' | 'email' | 'telefone' | 'presencial' | 'outro';
export type SituacaoItem = 'pendente' | 'recebido' | 'dispensado';

export interface PainelAtendimento {
  hoje: string;
  competencia_padrao: string;
  resumo: {
    clientes_com_pendencia: number;
    documentos_pendentes: number;
    clientes_em_dia: number;
    entregas_sem_confirmacao: number;
  };
}

export interface Pedido {
  id: number;
  cliente_id: number;
  cliente: string;
  telefone: string | null;
  email: string | null;
  contato: string | null;
  competencia: string;
  itens_total: number;
  itens_recebidos: number;
  itens_pendentes: number;
  contatos: number;
  ultimo_contato_em: string | null;
}

export interface ItemPedido {
  id: number;
  nome: string;
  situacao: SituacaoItem;
  recebido_em: string | null;
  observacao: string | null;
}

export interface DocumentoPadrao {
  id: number;
  nome: string;
  ativo: boolean;
}

export interface Entrega {
  id: number;
  cliente_id: number;
  cliente: string;
  telefone: string | null;
  email: string | null;
  contato: string | null;
  titulo: string;
  competencia: string | null;
  vencimento: string | null;
  valor: number | null;
  canal: Canal;
  enviado_em: string;
  enviado_por: string;
  confirmado_em: string | null;
  confirmado_por: string | null;
  observacao: string | null;
}

export interface EntregaEntrada {
  cliente_id: number;
  titulo: string;
  competencia: string | null;
  vencimento: string | null;
  valor: number | null;
  canal: Canal;
  observacao: string;
}

export interface Contato {
  id: number;
  cliente_id: number;
  cliente: string;
  canal: Canal;
  assunto: string;
  texto: string | null;
  registrado_por: string;
  registrado_em: string;
}

export interface ContatoEntrada {
  cliente_id: number;
  canal: Canal;
  assunto: string;
  texto: string;
  solicitacao_id: number | null;
  entrega_id: number | null;
}

export const comandosAtendimento = {
  painel: (competencia: string | null) =>
    chamarComando<PainelAtendimento>('atendimento_painel', { competencia }),
  pedidos: (competencia: string, soPendentes: boolean, busca: string) =>
    chamarComando<Pedido[]>('solicitacoes_listar', { competencia, soPendentes, busca }),
  pedido: (id: number) =>
    chamarComando<{ solicitacao: Pedido; itens: ItemPedido[] }>('solicitacao_detalhe', { id }),
  gerar: (competencia: string) => chamarComando<number>('solicitacoes_gerar', { competencia }),
  marcarItem: (itemId: number, situacao: SituacaoItem) =>
    chamarComando<null>('solicitacao_marcar_item', { itemId, situacao, observacao: '' }),
  adicionarItem: (solicitacaoId: number, nome: string) =>
    chamarComando<null>('solicitacao_adicionar_item', { solicitacaoId, nome }),
  documentosPadrao: () => chamarComando<DocumentoPadrao[]>('documentos_padrao_listar'),
  adicionarDocumentoPadrao: (nome: string) =>
    chamarComando<null>('documento_padrao_adicionar', { nome }),
  documentoPadraoAtivo: (id: number, ativo: boolean) =>
    chamarComando<null>('documento_padrao_ativo', { id, ativo }),
  entregas: () => chamarComando<Entrega[]>('entregas_listar', { filtro: {} }),
  registrarEntrega: (entrega: EntregaEntrada) =>
    chamarComando<number>('entrega_registrar', { entrega }),
  confirmarEntrega: (id: number, confirmada: boolean) =>
    chamarComando<null>('entrega_confirmar', { id, confirmada }),
  registrarContato: (contato: ContatoEntrada) =>
    chamarComando<number>('contato_registrar', { contato }),
  contatos: (clienteId: number | null) =>
    chamarComando<Contato[]>('contatos_listar', { clienteId }),
};
