import { describe, expect, it } from 'vitest';

import { modelo } from '../teste/exemplosDeTeste';
import {
  alternarRegime,
  detalheDoModelo,
  lerUfs,
  modeloDaLinha,
  modeloEmBranco,
  mudarPeriodicidade,
  numeroDaRegra,
  numeroDigitado,
  regraCom,
} from './modelos';

describe('regra do prazo', () => {
  it('trocar o tipo leva o número mostrado', () => {
    const regra = { tipo: 'dia', dia: 20 } as const;
    expect(regraCom('dia_util', numeroDaRegra(regra))).toEqual({ tipo: 'dia_util', n: 20 });
    expect(regraCom('ultimo_dia_util', 20)).toEqual({ tipo: 'ultimo_dia_util' });
    expect(numeroDaRegra({ tipo: 'ultimo_dia_util' })).toBe(1);
    expect(regraCom('dia', numeroDaRegra({ tipo: 'ultimo_dia_util' }))).toEqual({
      tipo: 'dia',
      dia: 1,
    });
  });

  it('campo vazio conta como 0', () => {
    expect(numeroDigitado('')).toBe(0);
    expect(numeroDigitado('15')).toBe(15);
  });
});

describe('periodicidade', () => {
  it('de anual com mês 3 para mensal e de volta para anual mostra 12', () => {
    const anual = mudarPeriodicidade({ ...modeloEmBranco(), mes_referencia: 3 }, 'anual');
    expect(anual.mes_referencia).toBe(3);
    const mensal = mudarPeriodicidade(anual, 'mensal');
    expect(mensal.mes_referencia).toBeNull();
    expect(mudarPeriodicidade(mensal, 'anual').mes_referencia).toBe(12);
  });
});

describe('UFs digitadas', () => {
  it.each([
    ['sp, rj,', ['SP', 'RJ', '']],
    ['sp, , rj', ['SP', 'RJ']],
    [' mg ', ['MG']],
    ['', []],
  ])('%j', (digitado, esperado) => {
    expect(lerUfs(digitado)).toEqual(esperado);
  });

  it('a vírgula recém-digitada continua no campo', () => {
    expect(lerUfs('sp, rj,').join(', ')).toBe('SP, RJ, ');
  });
});

describe('lista de modelos', () => {
  it('regimes marcados vão para o fim; desmarcar tira', () => {
    expect(alternarRegime(['mei'], 'lucro_real', true)).toEqual(['mei', 'lucro_real']);
    expect(alternarRegime(['mei', 'lucro_real'], 'mei', false)).toEqual(['lucro_real']);
  });

  it('linha pequena sob o nome', () => {
    expect(detalheDoModelo(modelo(1))).toBe('Federal · mensal');
    expect(
      detalheDoModelo(modelo(1, { periodicidade: 'anual', mes_referencia: 3, padrao: false })),
    ).toBe('Federal · anual (competência de Mar) · criado pelo escritório');
    expect(detalheDoModelo(modelo(1, { periodicidade: 'anual', mes_referencia: null }))).toBe(
      'Federal · anual (competência de Jan)',
    );
  });

  it('o modelo em branco e o da linha têm os dez campos', () => {
    const chaves = Object.keys(modeloEmBranco());
    expect(chaves).toHaveLength(10);
    expect(Object.keys(modeloDaLinha(modelo(1)))).toEqual(chaves);
    expect(modeloEmBranco()).toEqual({
      nome: '',
      esfera: 'municipal',
      periodicidade: 'mensal',
      mes_referencia: null,
      regra: { tipo: 'dia', dia: 10 },
      meses_depois: 1,
      ajuste: 'antecipa',
      regimes: [],
      dias_alerta: 5,
      ufs: [],
    });
  });
});
