// Operações do simulador da reforma tributária: situação da calculadora da Receita e suas
// classificações, o cálculo dos três cenários e as simulações salvas na ficha do cliente.
// Dinheiro vai e volta em centavos; alíquotas e percentuais, em milionésimos (% × 10.000).

import { chamarComando } from '../comandos';

export type Atividade = 'comercio' | 'industria' | 'servico';
export type CodigoCenario = 'simples_puro' | 'simples_hibrido' | 'lucro_presumido';

export interface Parametros {
  cbs: number;
  ibs: number;
  icms: number;
  iss: number;
  encargos_folha: number;
  cpp_anexo_iv: number;
}

// Os números de uma simulação, na ordem em que o programa os lê.
export interface EntradaSimulacao {
  receita_anual: number;
  folha_anual: number;
  compras_creditaveis: number;
  percentual_b2b: number;
  anexo: number;
  atividade: Atividade;
  reducao_cbs: number;
  reducao_ibs: number;
  parametros: Parametros;
}

export interface AnoCenario {
  ano: number;
  das: number;
  cbs: number;
  ibs: number;
  icms_iss: number;
  irpj_csll: number;
  encargos_folha: number;
  total: number;
  credito_comprador: number;
  custo_liquido: number;
}

export interface Cenario {
  codigo: CodigoCenario;
  nome: string;
  indisponivel: string | null;
  anos: AnoCenario[];
}

export interface ResultadoSimulacao {
  cenarios: Cenario[];
  indicado_2027: CodigoCenario;
  indicado_2033: CodigoCenario;
  aliquota_efetiva_simples: number | null;
  virada_b2b_2033: number | null;
  explicacao: string;
  avisos: string[];
}

export interface Simulacao {
  resultado: ResultadoSimulacao;
  entrada: EntradaSimulacao;
  versao_calculadora: string | null;
  cclasstrib: string | null;
}

export type SituacaoCalculadora =
  | { estado: 'pronta'; versao: string }
  | { estado: 'iniciando' }
  | { estado: 'falhou' | 'ausente'; motivo: string };

export interface Classificacao {
  codigo: string;
  descricao: string;
  tratamento: string;
  reducao_cbs: number;
  reducao_ibs: number;
  tipo_aliquota: string;
}

export interface SimulacaoSalva {
  id: number;
  cliente_id: number;
  criado_por: string;
  criado_em: string;
  indicado_2027: CodigoCenario;
  indicado_2033: CodigoCenario;
  cclasstrib: string | null;
  versao_calculadora: string | null;
}

export interface SimulacaoAberta extends SimulacaoSalva {
  entrada: EntradaSimulacao;
  resultado: ResultadoSimulacao;
}

export const comandosSimulador = {
  situacaoCalculadora: () => chamarComando<SituacaoCalculadora>('calculadora_situacao'),
  classificacoes: () => chamarComando<Classificacao[]>('calculadora_classificacoes'),
  calcular: (entrada: EntradaSimulacao, cclasstrib: string | null) =>
    chamarComando<Simulacao>('simulador_calcular', { entrada, cclasstrib }),
  salvar: (clienteId: number, entrada: EntradaSimulacao, cclasstrib: string | null) =>
    chamarComando<unknown>('simulacao_salvar', { clienteId, entrada, cclasstrib }),
  listar: (clienteId: number) =>
    chamarComando<SimulacaoSalva[]>('simulacoes_listar', { clienteId }),
  abrir: (id: number) => chamarComando<SimulacaoAberta>('simulacao_abrir', { id }),
};
