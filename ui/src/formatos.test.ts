import { describe, expect, it } from 'vitest';

import {
  conferirNomeEscritorio,
  formatarData,
  formatarDinheiro,
  formatarDuracao,
  juntarEspacos,
  lerDinheiro,
} from './formatos';

describe('dinheiro', () => {
  it.each([
    [250075, 'R$ 2.500,75'],
    [0, 'R$ 0,00'],
    [5, 'R$ 0,05'],
    [123456789, 'R$ 1.234.567,89'],
    [-250075, '-R$ 2.500,75'],
  ])('%i centavos aparecem como %s, com espaço comum', (centavos, esperado) => {
    expect(formatarDinheiro(centavos)).toBe(esperado);
  });

  it.each([
    ['R$ 2.500,75', 250075],
    ['R$2.500,75', 250075],
    ['  1.234,5 ', 123450],
    ['10', 1000],
    ['10.5', 10500],
    ['0,07', 7],
    ['1.234', 123400],
  ])('lê %j como %i centavos', (digitado, centavos) => {
    expect(lerDinheiro(digitado)).toBe(centavos);
  });

  it.each(['', '   ', 'R$', 'dez', '1,234', '12,3a', '-5', '1,', ',5', '1 000', '9'.repeat(20)])(
    'recusa %j',
    (digitado) => {
      expect(lerDinheiro(digitado)).toBeNull();
    },
  );
});

describe('datas e durações', () => {
  it('mostra data e momento como DD/MM/AAAA', () => {
    expect(formatarData('2025-03-09')).toBe('09/03/2025');
    expect(formatarData('2025-12-31T23:59:59.000Z')).toBe('31/12/2025');
  });

  it.each([
    [3725, '1:02:05'],
    [59, '00:59'],
    [3600, '1:00:00'],
    [36000 + 61, '10:01:01'],
    [61.9, '01:01'],
    [-4, '00:00'],
    [Number.NaN, '00:00'],
  ])('%d segundos aparecem como %s', (segundos, esperado) => {
    expect(formatarDuracao(segundos)).toBe(esperado);
  });
});

describe('nome do escritório', () => {
  it('junta os espaços, inclusive os de Unicode', () => {
    expect(juntarEspacos('  Contábil \t Silva\u00a0\u2003 & Filhos\n')).toBe(
      'Contábil Silva & Filhos',
    );
    expect(juntarEspacos(' \u0085 ')).toBe('');
  });

  it('confere vazio e tamanho contando caracteres, não bytes', () => {
    expect(conferirNomeEscritorio(' \t ')).toBe('Digite o nome do escritório.');
    expect(conferirNomeEscritorio('ç'.repeat(40))).toBeNull();
    expect(conferirNomeEscritorio('ç'.repeat(41))).toBe(
      'O nome do escritório pode ter no máximo 40 caracteres.',
    );
    // The limit applies to the text already joined.
    expect(conferirNomeEscritorio('a'.repeat(20) + ' '.repeat(10) + 'b'.repeat(19))).toBeNull();
    expect(conferirNomeEscritorio('😀'.repeat(40))).toBeNull();
  });
});
