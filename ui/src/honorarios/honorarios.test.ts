import { describe, expect, it } from 'vitest';

import type { Cobranca } from '../api/honorarios';
import {
  etapas,
  lerPercentual,
  mensagemCobranca,
  previaReajuste,
  textoPercentual,
  valorParaCampo,
} from './honorarios';

describe('percentuais', () => {
  it.each([
    [20000, '2%'],
    [5000, '0,5%'],
    [12345, '1,2345%'],
    [0, '0%'],
    [-25000, '-2,5%'],
    [1000000, '100%'],
  ])('%i ppm → %s', (ppm, texto) => {
    expect(textoPercentual(ppm)).toBe(texto);
  });

  it.each([
    ['4,5', 45000],
    ['-10', -100000],
    ['2%', 20000],
    [' 0,0001 ', 1],
    ['4.5', null],
    ['100', 1000000],
    ['0', 0],
    ['1.000', null],
    ['abc', null],
    ['', null],
    ['1,23456', null],
    ['1000', null],
    ['--1', null],
  ])('"%s" → %s', (texto, ppm) => {
    expect(lerPercentual(texto)).toBe(ppm);
  });
});

describe('prévia do reajuste', () => {
  it.each([
    [100000, 45000, 104500],
    [100000, -25000, 97500],
    [101, 5000, 102], // 0,505 centavo sobe para 1
    [99, 5000, 99], // 0,495 fica em 0
    [101, -5000, 100], // -0,505 vai para -1
    [3, -500000, 1], // -1,5 vai para -2
    [199999, -500000, 99999],
  ])('%i com %i ppm → %i', (valor, ppm, novo) => {
    expect(previaReajuste(valor, ppm)).toBe(novo);
  });

  it('escreve o valor do campo com vírgula e sem milhar', () => {
    expect(valorParaCampo(51167)).toBe('511,67');
    expect(valorParaCampo(100000000)).toBe('1000000,00');
    expect(valorParaCampo(5)).toBe('0,05');
  });
});

describe('etapas da régua', () => {
  it.each([
    ['no_prazo', 'No prazo', 'neutro'],
    ['lembrete', 'Lembrar (vence em até 3 dias)', 'info'],
    ['aviso', 'Avisar (1 a 5 dias de atraso)', 'aviso'],
    ['cobranca', 'Cobrar (6 a 15 dias)', 'aviso'],
    ['insistencia', 'Cobrar de novo (16 a 30 dias)', 'erro'],
    ['inadimplente', 'Inadimplente (mais de 30 dias)', 'erro'],
  ] as const)('%s', (etapa, rotulo, tom) => {
    expect(etapas[etapa]).toEqual({ rotulo, tom });
  });
});

function cobranca(mudar: Partial<Cobranca>): Cobranca {
  return {
    id: 1,
    contrato_id: 1,
    cliente_id: 1,
    cliente: 'Padaria Pão Bom',
    competencia: '2025-03',
    valor: 50000,
    vencimento: '2025-04-10',
    multa_ppm: 20000,
    juros_mes_ppm: 10000,
    situacao: 'aberta',
    pago_em: null,
    valor_pago: null,
    forma: null,
    observacao: null,
    contatos: 0,
    ultimo_contato_em: null,
    encargos: { dias_atraso: 0, multa: 0, juros: 0 },
    total_hoje: 50000,
    etapa: 'no_prazo',
    ...mudar,
  };
}

describe('mensagem de cobrança', () => {
  it('lembra antes do vencimento, com o PIX', () => {
    expect(mensagemCobranca(cobranca({}), 'Contábil Silva', '000201abc').split('\n')).toEqual([
      'Olá! Aqui é da Contábil Silva.',
      'Lembrete: os honorários de 03/2025 (R$ 500,00) vencem em 10/04/2025.',
      'PIX copia e cola:',
      '000201abc',
      'Se o pagamento já foi feito, desconsidere esta mensagem. Obrigado!',
    ]);
  });

  it('cobra o valor atualizado quando há atraso', () => {
    const atrasada = cobranca({
      encargos: { dias_atraso: 10, multa: 1000, juros: 167 },
      total_hoje: 51167,
    });
    expect(mensagemCobranca(atrasada, 'Contábil Silva', null).split('\n')).toEqual([
      'Olá! Aqui é da Contábil Silva.',
      'Os honorários de 03/2025, vencidos em 10/04/2025, estão em aberto.',
      'Valor atualizado até hoje: R$ 511,67 (R$ 500,00 + multa de R$ 10,00 + juros de R$ 1,67).',
      'Se o pagamento já foi feito, desconsidere esta mensagem. Obrigado!',
    ]);
  });

  it('atrasada sem multa nem juros mostra só o valor', () => {
    const linhas = mensagemCobranca(
      cobranca({ encargos: { dias_atraso: 3, multa: 0, juros: 0 } }),
      'X',
      null,
    ).split('\n');
    expect(linhas[2]).toBe('Valor: R$ 500,00.');
  });
});
