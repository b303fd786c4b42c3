import { describe, expect, it } from 'vitest';

import type { EstacaoRede } from '../api/rede';
import { estacaoLigada, tempoDoCodigo, tempoRelativo } from './rede';

const agora = Date.UTC(2026, 11, 17, 15, 0, 0);
const antes = (segundos: number) => new Date(agora - segundos * 1000).toISOString();

describe('rede do escritório: tempos', () => {
  it.each([
    [59, 'agora'],
    [60, 'há 1 min'],
    [3599, 'há 59 min'],
    [3600, 'há 1 h'],
    [86_400, 'há 1 dia'],
    [172_800, 'há 2 dias'],
    [-30, 'agora'],
  ])('%d s: %s', (segundos, texto) => {
    expect(tempoRelativo(antes(segundos), agora)).toBe(texto);
  });

  it('sem momento: nunca', () => {
    expect(tempoRelativo(null, agora)).toBe('nunca');
  });

  it.each([
    [44, null, true],
    [45, null, false],
    [10, '2026-12-17T14:00:00Z', false],
  ])('contato há %d s (removida %s): ligada %s', (segundos, removidaEm, ligada) => {
    const estacao: EstacaoRede = {
      id: 'e1',
      nome: 'Caixa 1',
      impressao: '1111-1111-1111-1111',
      ultimoIp: null,
      ultimoContato: antes(segundos),
      removidaEm,
    };
    expect(estacaoLigada(estacao, agora)).toBe(ligada);
  });

  it('tempo do código', () => {
    expect(tempoDoCodigo(599)).toBe('9:59');
    expect(tempoDoCodigo(60)).toBe('1:00');
    expect(tempoDoCodigo(5)).toBe('0:05');
  });
});
