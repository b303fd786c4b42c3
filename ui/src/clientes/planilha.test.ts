import { describe, expect, it } from 'vitest';

import {
  decodificarPlanilha,
  documentoDaPrevia,
  rotuloDeIncluir,
  textoDoResultado,
} from './planilha';

const cabecalho = 'CNPJ;Razão social;Regime\n';
const linha = '12345678000195;Padaria São João;Simples\n';

function utf8(texto: string): Uint8Array {
  return new TextEncoder().encode(texto);
}

// Windows-1252 of the characters that appear here (Latin-1 agrees in this range).
function cp1252(texto: string): Uint8Array {
  return Uint8Array.from(Array.from(texto), (caractere) => {
    const codigo = caractere.codePointAt(0)!;
    if (codigo === 0x20ac) return 0x80; // €
    if (codigo > 0xff) throw new Error('fora do Windows-1252');
    return codigo;
  });
}

describe('leitura da planilha', () => {
  it('lê UTF-8', () => {
    expect(decodificarPlanilha(utf8(cabecalho + linha))).toBe(cabecalho + linha);
  });

  it('lê o CSV do Excel em Windows-1252 com os acentos inteiros', () => {
    const texto = cabecalho + 'Açúcar & Cia;Imune / isenta;€ 10\n' + linha;
    const lido = decodificarPlanilha(cp1252(texto));
    expect(lido).toBe(texto);
    expect(lido).not.toContain('\uFFFD');
    expect(lido.startsWith('CNPJ;Razão social;Regime')).toBe(true);
  });

  it('a faixa 0x80–0x9F do Windows-1252 vira aspas, travessões e reticências', () => {
    const bytes = new Uint8Array([
      0x93, 0x41, 0x94, 0x20, 0x96, 0x20, 0x97, 0x85, 0x8a, 0x9f, 0x81,
    ]);
    expect(decodificarPlanilha(bytes)).toBe('\u201cA\u201d \u2013 \u2014\u2026\u0160\u0178\u0081');
  });

  it('tira a marca BOM do UTF-8 para o cabeçalho ser achado', () => {
    const bytes = new Uint8Array([0xef, 0xbb, 0xbf, ...utf8(cabecalho)]);
    expect(decodificarPlanilha(bytes)).toBe(cabecalho);
  });

  it('com a marca BOM e bytes inválidos continua UTF-8, com o caractere de troca', () => {
    const bytes = new Uint8Array([0xef, 0xbb, 0xbf, ...utf8('Razão;'), 0xe9, 0x0a]);
    expect(decodificarPlanilha(bytes)).toBe('Razão;\uFFFD\n');
  });

  it('texto só ASCII é igual nos dois', () => {
    expect(decodificarPlanilha(utf8('CNPJ;Razao social\n'))).toBe('CNPJ;Razao social\n');
  });
});

describe('textos da importação', () => {
  it('botão no singular e no plural', () => {
    expect(rotuloDeIncluir(1)).toBe('Incluir 1 cliente');
    expect(rotuloDeIncluir(0)).toBe('Incluir 0 clientes');
    expect(rotuloDeIncluir(12)).toBe('Incluir 12 clientes');
  });

  it('resultado com e sem clientes que já existiam', () => {
    expect(textoDoResultado({ incluidos: 1, ja_existiam: [] })).toBe('1 cliente incluído.');
    expect(textoDoResultado({ incluidos: 2, ja_existiam: ['12.345.678/0001-95'] })).toBe(
      '2 clientes incluídos. 1 já estavam no sistema e não foram alterados.',
    );
    expect(textoDoResultado({ incluidos: 0, ja_existiam: [] })).toBe('0 clientes incluídos.');
  });

  it('documento da prévia sem pontuação e com a máscara', () => {
    expect(documentoDaPrevia('12.345.678/0001-95')).toBe('12.345.678/0001-95');
    expect(documentoDaPrevia('529.982.247-25')).toBe('529.982.247-25');
    expect(documentoDaPrevia('12345678000195')).toBe('12.345.678/0001-95');
  });
});
