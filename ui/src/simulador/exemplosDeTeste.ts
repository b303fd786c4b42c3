// Resultados de simulação pequenos para os testes do simulador: três cenários de 2027 a 2033
// com custos líquidos escolhidos pelo teste.

import type {
  AnoCenario,
  Cenario,
  CodigoCenario,
  EntradaSimulacao,
  ResultadoSimulacao,
  Simulacao,
} from '../api/simulador';

const nomes: Record<CodigoCenario, string> = {
  simples_puro: 'Simples puro',
  simples_hibrido: 'Simples híbrido',
  lucro_presumido: 'Lucro Presumido',
};

export const anosDaTransicao = [2027, 2028, 2029, 2030, 2031, 2032, 2033];

export function linhaDeAno(ano: number, custoLiquido: number, campos: Partial<AnoCenario> = {}) {
  return {
    ano,
    das: 1000000,
    cbs: 0,
    ibs: 0,
    icms_iss: 0,
    irpj_csll: 0,
    encargos_folha: 0,
    total: custoLiquido + 50000,
    credito_comprador: 50000,
    custo_liquido: custoLiquido,
    ...campos,
  };
}

// Um cenário com um custo líquido por ano (na ordem de 2027 a 2033); null o deixa indisponível.
export function cenario(codigo: CodigoCenario, custos: number[] | null): Cenario {
  return {
    codigo,
    nome: nomes[codigo],
    indisponivel: custos === null ? 'Receita acima do teto do Simples Nacional.' : null,
    anos: custos === null ? [] : custos.map((custo, i) => linhaDeAno(anosDaTransicao[i]!, custo)),
  };
}

export function resultado(campos: Partial<ResultadoSimulacao> = {}): ResultadoSimulacao {
  return {
    cenarios: [
      cenario('simples_puro', [100, 100, 100, 100, 100, 100, 100].map((v) => v * 10000)),
      cenario('simples_hibrido', [90, 95, 99, 101, 103, 105, 110].map((v) => v * 10000)),
      cenario('lucro_presumido', [120, 110, 100, 90, 80, 70, 60].map((v) => v * 10000)),
    ],
    indicado_2027: 'simples_hibrido',
    indicado_2033: 'lucro_presumido',
    aliquota_efetiva_simples: 54321,
    virada_b2b_2033: null,
    explicacao: 'O Simples híbrido sai mais barato no começo.',
    avisos: ['Confira o fator R.'],
    ...campos,
  };
}

// Os parâmetros são os padrões do formulário.
export const entradaDeExemplo: EntradaSimulacao = {
  receita_anual: 2345678,
  folha_anual: 0,
  compras_creditaveis: 100000,
  percentual_b2b: 300000,
  anexo: 1,
  atividade: 'comercio',
  reducao_cbs: 600000,
  reducao_ibs: 600000,
  parametros: {
    cbs: 113000,
    ibs: 177000,
    icms: 180000,
    iss: 50000,
    encargos_folha: 278000,
    cpp_anexo_iv: 220000,
  },
};

export function simulacao(campos: Partial<Simulacao> = {}): Simulacao {
  return {
    resultado: resultado(),
    entrada: entradaDeExemplo,
    versao_calculadora: null,
    cclasstrib: null,
    ...campos,
  };
}
