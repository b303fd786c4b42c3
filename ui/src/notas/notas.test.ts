import { describe, expect, it } from 'vitest';

import {
  arquivoGrandeDemais,
  formatarCodigoTributacao,
  formatarTaxa,
  linhaDoSimples,
  marcadorDaConferencia,
  resumoDaImportacao,
  rotuloPapel,
  textoDaConferencia,
  tituloDaNota,
} from './notas';

describe('rótulos e formatos', () => {
  it('documento, papel e número', () => {
    expect(tituloDaNota({ modelo: 55, numero: 1234567 })).toBe('NF-e 1.234.567');
    expect(tituloDaNota({ modelo: 65, numero: 7 })).toBe('NFC-e 7');
    expect(tituloDaNota({ modelo: 0, numero: 45 })).toBe('NFS-e 45');
    expect(rotuloPapel({ modelo: 0, papel: 'emitida' })).toBe('prestada');
    expect(rotuloPapel({ modelo: 0, papel: 'recebida' })).toBe('tomada');
    expect(rotuloPapel({ modelo: 65, papel: 'recebida' })).toBe('recebida');
  });

  it.each([
    [113000, '11,30%'],
    [1, '0,0001%'],
    [9000, '0,90%'],
    [0, '0,00%'],
    [1234567, '123,4567%'],
  ])('taxa %i', (milionesimos, esperado) => {
    expect(formatarTaxa(milionesimos)).toBe(esperado);
  });

  it('código de tributação nacional', () => {
    expect(formatarCodigoTributacao('010501')).toBe('01.05.01');
  });
});

describe('frases', () => {
  it.each([
    [{ importadas: 1, ja_estavam: 0, recusadas: [] }, '1 nota importada'],
    [{ importadas: 0, ja_estavam: 2, recusadas: [] }, '0 notas importadas · 2 já estavam no cofre'],
    [
      { importadas: 3, ja_estavam: 1, recusadas: [{ arquivo: 'a', motivo: 'b' }] },
      '3 notas importadas · 1 já estavam no cofre · 1 recusadas',
    ],
  ])('importação %#', (resultado, esperado) => {
    expect(resumoDaImportacao(resultado)).toBe(esperado);
  });

  it.each([
    [{ conferidas: 0, ok: 0, divergentes: 0, restantes: 0 }, 'Não há notas a conferir neste filtro.'],
    [
      { conferidas: 5, ok: 3, divergentes: 2, restantes: 0 },
      '5 notas conferidas: 3 sem divergência e 2 com divergência.',
    ],
    [
      { conferidas: 300, ok: 300, divergentes: 0, restantes: 1 },
      '300 notas conferidas: 300 sem divergência e 0 com divergência. Faltam 1: clique em Conferir de novo.',
    ],
  ])('conferência %#', (resultado, esperado) => {
    expect(textoDaConferencia(resultado)).toBe(esperado);
  });

  it('linha do Simples', () => {
    const resumo = {
      total: 9,
      pendentes: 0,
      ok: 0,
      divergentes: 0,
      dispensadas: 0,
      nao_suportadas: 0,
      clientes_com_divergencia: 0,
    };
    expect(linhaDoSimples(resumo)).toBeNull();
    expect(linhaDoSimples({ ...resumo, dispensadas: 2, nao_suportadas: 1 })).toBe(
      '2 notas de clientes do Simples em 2026, dispensados de destacar IBS/CBS (LC 214/2025, art. 348). ' +
        '1 notas do Simples de 2027 em diante ainda não são conferidas (a calculadora do Simples entra numa próxima versão).',
    );
    expect(linhaDoSimples({ ...resumo, nao_suportadas: 1 })).toMatch(/^1 notas do Simples/);
  });

  it('o primeiro arquivo acima de 5 MB, na ordem escolhida', () => {
    expect(
      arquivoGrandeDemais([
        { name: 'a.xml', size: 10 },
        { name: 'b.xml', size: 6_000_000 },
        { name: 'c.xml', size: 7_000_000 },
      ]),
    ).toBe('b.xml');
    expect(arquivoGrandeDemais([{ name: 'a.xml', size: 5_242_880 }])).toBeNull();
  });
});

describe('marcador da conferência', () => {
  it.each([
    [null, '000', 'A conferir', 'info', null],
    [null, null, 'Sem grupo IBS/CBS', 'neutro', null],
    ['{quebrado', '000', 'A conferir', 'info', null],
    ['{quebrado', null, 'Sem grupo IBS/CBS', 'neutro', null],
    ['{"situacao":"ok"}', '000', 'Confere', 'ok', null],
    ['{"situacao":"sem_grupo"}', null, 'Sem grupo IBS/CBS', 'aviso', null],
    [
      '{"situacao":"nao_calculado","motivo":"AGUARDANDO DADOS"}',
      '000',
      'Não calculado',
      'aviso',
      'AGUARDANDO DADOS',
    ],
    [
      '{"situacao":"erro","codigo":"REG-1","titulo":"CST inválido","detalhe":"Use 000"}',
      '000',
      'REG-1 · CST inválido',
      'erro',
      'Use 000',
    ],
    [
      '{"situacao":"divergente","v_ibs_uf":250,"v_ibs_mun":0,"v_cbs":2250}',
      '000',
      'Valor diferente',
      'erro',
      'Receita: IBS R$ 2,50 · CBS R$ 22,50',
    ],
  ])('%s (cst %s)', (conferencia, cst, rotulo, tom, detalhe) => {
    expect(marcadorDaConferencia({ conferencia, cst })).toEqual({ texto: rotulo, tom, detalhe });
  });
});
