// Obligation operations: agenda, summary, completion, generation, models and client exceptions.

import { chamarComando } from '../comandos';
import type { Regime } from './clientes';

export type Esfera = 'federal' | 'trabalhista' | 'estadual' | 'municipal';
export type Situacao = 'pendente' | 'em_andamento' | 'entregue' | 'dispensada';
export type Periodicidade = 'mensal' | 'trimestral' | 'anual';
export type Ajuste = 'antecipa' | 'posterga';

// The agenda's filter: only the keys the caller sets are sent.
export interface FiltroAgenda {
  de?: string | null;
  ate?: string | null;
  situacoes?: Situacao[] | null;
  so_atrasadas?: boolean;
  responsavel_id?: number | null;
  esfera?: Esfera | null;
  cliente_id?: number | null;
  busca?: string;
}

export interface LinhaAgenda {
  id: number;
  cliente_id: number;
  cliente: string;
  documento: string;
  modelo_id: number;
  obrigacao: string;
  esfera: string;
  competencia: string;
  vencimento: string;
  responsavel_id: number | null;
  responsavel: string | null;
  situacao: Situacao;
  entregue_em: string | null;
  baixado_por: string | null;
  protocolo: string | null;
  observacao: string | null;
  atrasada: boolean;
}

export interface ResumoObrigacoes {
  hoje: string;
  atrasadas: number;
  vencem_hoje: number;
  proximos_7_dias: number;
  entregues_no_mes: number;
  minhas_atrasadas: number;
  sem_responsavel: number;
}

export interface Baixa {
  situacao: Situacao;
  protocolo: string | null;
  observacao: string | null;
  nao_gerar_mais: boolean;
}

export type Regra =
  { tipo: 'dia'; dia: number } | { tipo: 'dia_util'; n: number } | { tipo: 'ultimo_dia_util' };

// A model as the form sends it (the ten fields).
export interface ModeloEntrada {
  nome: string;
  esfera: Esfera;
  periodicidade: Periodicidade;
  mes_referencia: number | null;
  regra: Regra;
  meses_depois: number;
  ajuste: Ajuste;
  regimes: Regime[];
  dias_alerta: number;
  ufs: string[];
}

// A model as modelos_listar returns it.
export interface Modelo extends ModeloEntrada {
  id: number;
  codigo: string;
  ativo: boolean;
  padrao: boolean;
  descricao_regra: string;
  base_legal: string | null;
}

export interface Excecao {
  modelo_id: number;
  modelo: string;
  motivo: string;
}

export interface Geracao {
  criadas: number;
  ja_existiam: number;
}

export const comandosObrigacoes = {
  listar: (filtro: FiltroAgenda, minhas = false) =>
    chamarComando<LinhaAgenda[]>('obrigacoes_listar', { filtro, minhas }),
  resumo: () => chamarComando<ResumoObrigacoes>('obrigacoes_resumo'),
  baixar: (id: number, baixa: Baixa) => chamarComando<null>('obrigacao_baixar', { id, baixa }),
  gerar: (competencia: string) => chamarComando<Geracao>('obrigacoes_gerar', { competencia }),
  atualizar: () => chamarComando<Geracao>('obrigacoes_atualizar'),
  modelos: () => chamarComando<Modelo[]>('modelos_listar'),
  // Resolves with the id of the model written.
  salvarModelo: (id: number | null, modelo: ModeloEntrada) =>
    chamarComando<number>('modelo_salvar', { id, modelo }),
  definirModeloAtivo: (id: number, ativo: boolean) =>
    chamarComando<null>('modelo_definir_ativo', { id, ativo }),
  excecoes: (clienteId: number) => chamarComando<Excecao[]>('obrigacoes_excecoes', { clienteId }),
  removerExcecao: (clienteId: number, modeloId: number) =>
    chamarComando<null>('obrigacoes_remover_excecao', { clienteId, modeloId }),
};
