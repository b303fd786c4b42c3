import { describe, expect, it } from 'vitest';

import { linhaAgenda } from '../teste/exemplosDeTeste';
import {
  escolhaInicial,
  escolhasDeBaixa,
  filtroDaAgenda,
  filtroDoPeriodo,
  montarBaixa,
  textoDaGeracao,
  textoDaLinhaFechada,
} from './agenda';

describe('períodos da agenda', () => {
  it('próximos 7 dias: hoje e os sete seguintes, só abertas, virando o ano', () => {
    expect(filtroDoPeriodo('semana', '2025-12-28')).toEqual({
      de: '2025-12-28',
      ate: '2026-01-04',
      situacoes: ['pendente', 'em_andamento'],
    });
  });

  it.each([
    ['2025-01-31', '2025-01-01', '2025-01-31', '2025-02-01', '2025-02-28'],
    ['2024-01-31', '2024-01-01', '2024-01-31', '2024-02-01', '2024-02-29'],
    ['2025-12-31', '2025-12-01', '2025-12-31', '2026-01-01', '2026-01-31'],
    ['2025-11-30', '2025-11-01', '2025-11-30', '2025-12-01', '2025-12-31'],
    ['2025-03-18', '2025-03-01', '2025-03-31', '2025-04-01', '2025-04-30'],
  ])('hoje %s: este mês %s a %s, próximo mês %s a %s', (hoje, de, ate, proximoDe, proximoAte) => {
    expect(filtroDoPeriodo('mes', hoje)).toEqual({ de, ate });
    expect(filtroDoPeriodo('proximo_mes', hoje)).toEqual({ de: proximoDe, ate: proximoAte });
  });

  it('atrasadas e tudo em aberto', () => {
    expect(filtroDoPeriodo('atrasadas', '2025-03-18')).toEqual({ so_atrasadas: true });
    expect(filtroDoPeriodo('todas_abertas', '2025-03-18')).toEqual({
      situacoes: ['pendente', 'em_andamento'],
    });
  });

  it('a agenda sempre junta esfera e busca, e só as chaves do período', () => {
    expect(filtroDaAgenda('atrasadas', '2025-03-18', null, '')).toEqual({
      so_atrasadas: true,
      esfera: null,
      busca: '',
    });
    expect(Object.keys(filtroDaAgenda('mes', '2025-03-18', 'federal', 'das'))).toEqual([
      'de',
      'ate',
      'esfera',
      'busca',
    ]);
  });
});

describe('baixa', () => {
  it('uma obrigação fechada só pode ser reaberta', () => {
    for (const situacao of ['entregue', 'dispensada'] as const) {
      expect(escolhasDeBaixa({ situacao }, true).map((e) => e.nome)).toEqual(['Reabrir']);
      expect(escolhaInicial({ situacao })).toBe('pendente');
    }
  });

  it('uma aberta oferece Dispensada só para quem pode', () => {
    expect(escolhasDeBaixa({ situacao: 'pendente' }, true).map((e) => e.valor)).toEqual([
      'em_andamento',
      'entregue',
      'dispensada',
    ]);
    expect(escolhasDeBaixa({ situacao: 'em_andamento' }, false).map((e) => e.valor)).toEqual([
      'em_andamento',
      'entregue',
    ]);
    expect(escolhaInicial({ situacao: 'em_andamento' })).toBe('entregue');
  });

  it.each([
    [
      'entregue com recibo aparado',
      { situacao: 'entregue', protocolo: '  REC-123 ', observacao: '   ', naoGerarMais: true },
      { situacao: 'entregue', protocolo: 'REC-123', observacao: null, nao_gerar_mais: false },
    ],
    [
      'dispensada com não gerar mais',
      {
        situacao: 'dispensada',
        protocolo: '',
        observacao: ' sem funcionários ',
        naoGerarMais: true,
      },
      {
        situacao: 'dispensada',
        protocolo: null,
        observacao: 'sem funcionários',
        nao_gerar_mais: true,
      },
    ],
    [
      'reabrir devolve o protocolo e a observação guardados',
      {
        situacao: 'pendente',
        protocolo: 'REC-9',
        observacao: 'enviado por e-mail',
        naoGerarMais: false,
      },
      {
        situacao: 'pendente',
        protocolo: 'REC-9',
        observacao: 'enviado por e-mail',
        nao_gerar_mais: false,
      },
    ],
  ] as const)('%s', (_caso, decisao, esperado) => {
    expect(montarBaixa(decisao)).toEqual(esperado);
  });

  it('texto de uma obrigação fechada', () => {
    expect(
      textoDaLinhaFechada(
        linhaAgenda(1, {
          situacao: 'entregue',
          baixado_por: 'ana',
          entregue_em: '2025-03-05T13:00:00.000Z',
        }),
      ),
    ).toBe('Entregue por ana em 05/03/2025.');
    expect(
      textoDaLinhaFechada(
        linhaAgenda(1, {
          situacao: 'dispensada',
          baixado_por: 'gil',
          observacao: 'cliente sem funcionários',
        }),
      ),
    ).toBe('Dispensada por gil. Motivo: cliente sem funcionários');
  });
});

describe('geração manual', () => {
  it('fala de quantas foram criadas, também de uma só, ou que nada era novo', () => {
    expect(textoDaGeracao(12, '2025-04')).toBe('12 obrigações criadas para a competência 04/2025.');
    expect(textoDaGeracao(1, '2025-04')).toBe('1 obrigações criadas para a competência 04/2025.');
    expect(textoDaGeracao(0, '2025-04')).toBe('Nada novo: essa competência já estava gerada.');
  });
});
