import { describe, expect, it } from 'vitest';

import {
  cenarioDestacado,
  geometriaDoGrafico,
  percentual,
  reaisInteiros,
  textoInformativo,
} from './relatorio';
import { cenario, resultado, simulacao } from './exemplosDeTeste';

describe('formatos do relatório', () => {
  it.each([
    [2345678, 'R$ 23.457'],
    [0, 'R$ 0'],
    [49, 'R$ 0'],
    [50, 'R$ 1'],
    [-150, 'R$ -2'],
    [-149, 'R$ -1'],
    [123456789012, 'R$ 1.234.567.890'],
  ])('%i centavos em reais inteiros: %s', (centavos, esperado) => {
    expect(reaisInteiros(centavos)).toBe(esperado);
  });

  it.each([
    [113000, 1, '11,3%'],
    [600000, 0, '60%'],
    [54321, 2, '5,43%'],
    [1000000, 2, '100,00%'],
  ])('%i milionésimos com %i casas: %s', (valor, casas, esperado) => {
    expect(percentual(valor, casas)).toBe(esperado);
  });
});

describe('cenário em destaque', () => {
  it.each([
    [2027, 'simples_hibrido'], // a escolha do programa, mesmo sem ser o menor de 2027 aqui
    [2028, 'simples_hibrido'],
    [2029, 'simples_hibrido'],
    [2030, 'lucro_presumido'],
    [2033, 'lucro_presumido'],
    [2034, 'lucro_presumido'],
  ])('em %i: %s', (ano, esperado) => {
    expect(cenarioDestacado(resultado(), ano)).toBe(esperado);
  });

  it('entre 2027 e 2033 vale o custo do ano, não as escolhas do programa', () => {
    const contrario = resultado({ indicado_2027: 'simples_puro', indicado_2033: 'simples_puro' });
    expect(cenarioDestacado(contrario, 2030)).toBe('lucro_presumido');
    expect(cenarioDestacado(contrario, 2027)).toBe('simples_puro');
  });

  it('no empate fica o primeiro; cenário indisponível ou sem o ano não conta', () => {
    const empate = resultado({
      cenarios: [
        cenario('simples_puro', null),
        { ...cenario('simples_hibrido', [5, 5, 5, 5]) },
        cenario('lucro_presumido', [9, 9, 9, 5, 9]),
      ],
    });
    expect(cenarioDestacado(empate, 2030)).toBe('simples_hibrido');
    expect(cenarioDestacado(empate, 2031)).toBe('lucro_presumido');
    expect(cenarioDestacado(empate, 2032)).toBeNull();
  });
});

describe('quadro de informação', () => {
  it('redução informada à mão e alíquota efetiva do Simples', () => {
    expect(textoInformativo(simulacao())).toBe(
      'Estimativa para apoiar a decisão, não uma apuração. Receita de R$ 23.457, folha de R$ 0 e ' +
        'compras de R$ 1.000 mantidas de 2027 a 2033; CBS de 11,3% e IBS de 17,7%. ' +
        'Redução de alíquota informada à mão: 60%. Alíquota efetiva estimada do Simples: 5,43%.',
    );
  });

  it('classificação conferida na calculadora, sem Simples disponível', () => {
    const texto = textoInformativo(
      simulacao({
        versao_calculadora: '1.2.0',
        cclasstrib: '200001',
        resultado: resultado({ aliquota_efetiva_simples: null }),
      }),
    );
    expect(texto.endsWith(
      'IBS de 17,7%. Redução de alíquota da cClassTrib 200001 conferida na Calculadora de ' +
        'Tributos da Receita Federal (1.2.0).',
    )).toBe(true);
  });
});

describe('escala do gráfico', () => {
  it('a maior barra ocupa a altura útil e as grades dividem o máximo em quartos', () => {
    const geometria = geometriaDoGrafico(resultado());
    expect(geometria.maximo).toBe(1200000);
    expect(geometria.grades.map((g) => [g.y, g.rotulo])).toEqual([
      [194, '0 mil'],
      [148, '3 mil'],
      [102, '6 mil'],
      [56, '9 mil'],
      [10, '12 mil'],
    ]);
    expect(geometria.grupos.map((g) => g.ano)).toEqual([2027, 2028, 2029, 2030, 2031, 2032, 2033]);
    const primeiro = geometria.grupos[0]!;
    // (720 − 64 − 8) ÷ 7 de grupo; (grupo − 16) ÷ 3 de fatia, 3 de folga entre barras.
    const grupo = 648 / 7;
    const fatia = (grupo - 16) / 3;
    expect(primeiro.xRotulo).toBeCloseTo(64 + grupo / 2);
    expect(primeiro.yRotulo).toBe(212);
    expect(primeiro.barras.map((b) => b.x)).toEqual([72, 72 + fatia, 72 + 2 * fatia]);
    expect(primeiro.barras.every((b) => Math.abs(b.largura - (fatia - 3)) < 1e-9)).toBe(true);
    const presumido = primeiro.barras[2]!;
    expect(presumido).toMatchObject({ y: 10, altura: 184, cor: '#8b5cf6' });
    expect(presumido.dica).toBe('Lucro Presumido em 2027: R$ 12.000');
    expect(primeiro.barras[0]!.altura).toBeCloseTo((184 * 1000000) / 1200000);
  });

  it('custo negativo não desenha barra; tudo zero dá máximo 1 e nenhuma barra', () => {
    const negativo = resultado({
      cenarios: [cenario('simples_puro', [-500, 1000]), cenario('lucro_presumido', [200, 300])],
    });
    const geometria = geometriaDoGrafico(negativo);
    expect(geometria.maximo).toBe(1000);
    expect(geometria.grupos[0]!.barras.map((b) => b.dica)).toEqual([
      'Lucro Presumido em 2027: R$ 2',
    ]);
    // Dois cenários disponíveis: cada um com metade da largura útil do grupo.
    expect(geometria.grupos[1]!.barras[1]!.x).toBeCloseTo(64 + 324 + 8 + (324 - 16) / 2);

    const zerado = geometriaDoGrafico(
      resultado({ cenarios: [cenario('simples_puro', [0, 0, 0])] }),
    );
    expect(zerado.maximo).toBe(1);
    expect(zerado.grupos.flatMap((g) => g.barras)).toEqual([]);
  });

  it('acima do teto do Simples só o Lucro Presumido aparece', () => {
    const acima = resultado({
      cenarios: [
        cenario('simples_puro', null),
        cenario('simples_hibrido', null),
        cenario('lucro_presumido', [10, 20, 30, 40, 50, 60, 70]),
      ],
    });
    const geometria = geometriaDoGrafico(acima);
    expect(geometria.grupos).toHaveLength(7);
    expect(geometria.grupos.every((g) => g.barras.length === 1)).toBe(true);
    expect(geometria.grupos[0]!.barras[0]!.largura).toBeCloseTo(648 / 7 - 16 - 3);
  });
});
