import { describe, expect, it } from 'vitest';

import {
  conferirNomeEscritorio,
  formatarData,
  formatarDinheiro,
  formatarDuracao,
  juntarEspacos,
  lerDinheiro,
  semQuebra,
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
  // Moments the program writes are in UTC; the office's day is UTC-3 all year.
  it.each([
    ['data simples', '2025-03-09', '09/03/2025'],
    ['data simples no fim do ano', '2026-12-31', '31/12/2026'],
    ['momento UTC depois das 03:00', '2026-03-10T03:00:00.000Z', '10/03/2026'],
    ['momento UTC antes das 03:00 (21h da véspera)', '2026-03-10T01:30:00.000Z', '09/03/2026'],
    ['momento UTC às 23:59 (ainda o mesmo dia)', '2025-12-31T23:59:59.000Z', '31/12/2025'],
    ['momento UTC sem milissegundos', '2026-03-10T02:59:59Z', '09/03/2026'],
    ['momento com +00:00', '2026-03-10T00:00:00+00:00', '09/03/2026'],
    ['virada de mês', '2026-03-01T02:00:00.000Z', '28/02/2026'],
    ['virada de mês em ano bissexto', '2028-03-01T00:00:00.000Z', '29/02/2028'],
    ['virada de ano', '2027-01-01T02:59:59.999Z', '31/12/2026'],
    ['hora local de documento fiscal, -03:00', '2026-03-10T23:00:00-03:00', '10/03/2026'],
    ['hora local com outro fuso, -04:00', '2026-03-01T00:30:00-04:00', '01/03/2026'],
  ])('%s: %s aparece como %s', (_caso, texto, esperado) => {
    expect(formatarData(texto)).toBe(esperado);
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

describe('valores que não se partem', () => {
  it.each([
    ['R$ 1.234,56', 'R$\u00a01.234,56'],
    ['Simples Nacional · Anexo III', 'Simples\u00a0Nacional\u00a0·\u00a0Anexo\u00a0III'],
    ['  Sem   responsável ', '\u00a0Sem\u00a0responsável\u00a0'],
    ['Sem\tresponsável\n', 'Sem\u00a0responsável\u00a0'],
    ['12/2026', '12/2026'],
    ['', ''],
  ])('%j fica %j', (texto, esperado) => {
    expect(semQuebra(texto)).toBe(esperado);
  });

  it('o dinheiro formatado, sem quebra, ainda se lê como o mesmo valor', () => {
    const texto = semQuebra(formatarDinheiro(-123456));
    expect(texto).toBe('-R$\u00a01.234,56');
    expect(lerDinheiro(texto.replace('-', ''))).toBe(123456);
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
