// Operações do quadro de tarefas: lista, carga da equipe, detalhe, gravação, movimento entre
// colunas, marcação de passos e cancelamento.

import { chamarComando } from '../comandos';

export type SituacaoTarefa = 'a_fazer' | 'fazendo' | 'concluida' | 'cancelada';
export type Prioridade = 'baixa' | 'normal' | 'alta';
export type Recorrencia = 'nenhuma' | 'semanal' | 'quinzenal' | 'mensal';

// Uma tarefa como tarefas_listar e tarefa_detalhe a devolvem.
export interface Tarefa {
  id: number;
  titulo: string;
  descricao: string | null;
  cliente_id: number | null;
  cliente: string | null;
  responsavel_id: number | null;
  responsavel: string | null;
  prazo: string | null;
  prioridade: Prioridade;
  recorrencia: Recorrencia;
  situacao: SituacaoTarefa;
  criado_por: string;
  criado_em: string;
  concluida_em: string | null;
  motivo_cancelamento: string | null;
  itens_total: number;
  itens_feitos: number;
  atrasada: boolean;
}

export interface PassoTarefa {
  ordem: number;
  texto: string;
  feito: boolean;
}

export interface DetalheTarefa {
  tarefa: Tarefa;
  itens: PassoTarefa[];
  pode_alterar: boolean;
}

// Uma tarefa como o diálogo a envia.
export interface TarefaEntrada {
  titulo: string;
  descricao: string;
  cliente_id: number | null;
  responsavel_id: number | null;
  prazo: string | null;
  prioridade: Prioridade;
  recorrencia: Recorrencia;
  checklist: string[];
}

// O filtro do quadro: só vão as chaves que quem chama põe.
export interface FiltroTarefas {
  responsavel_id?: number | null;
  cliente_id?: number | null;
  busca?: string;
  encerradas?: boolean;
}

export interface CargaResponsavel {
  responsavel_id: number | null;
  nome: string;
  a_fazer: number;
  fazendo: number;
  atrasadas: number;
  nesta_semana: number;
}

export const comandosTarefas = {
  listar: (filtro: FiltroTarefas, minhas: boolean) =>
    chamarComando<Tarefa[]>('tarefas_listar', { filtro, minhas }),
  carga: () => chamarComando<CargaResponsavel[]>('tarefas_carga'),
  detalhe: (id: number) => chamarComando<DetalheTarefa>('tarefa_detalhe', { id }),
  // Resolve com o id da tarefa gravada (a nova, ao criar).
  salvar: (id: number | null, tarefa: TarefaEntrada) =>
    chamarComando<number>('tarefa_salvar', { id, tarefa }),
  mover: (id: number, para: SituacaoTarefa) =>
    chamarComando<{ proxima_id: number | null }>('tarefa_mover', { id, para }),
  marcarPasso: (id: number, ordem: number, feito: boolean) =>
    chamarComando<null>('tarefa_marcar_item', { id, ordem, feito }),
  cancelar: (id: number, motivo: string) =>
    chamarComando<null>('tarefa_cancelar', { id, motivo }),
};
