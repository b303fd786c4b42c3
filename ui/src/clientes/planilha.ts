// Reading the clients spreadsheet (CSV) and the import's texts.
//
// The file comes from Excel or another program: saved as "CSV UTF-8" or as Excel's plain CSV on
// Windows, which is Windows-1252. Strict UTF-8 is tried first; when the bytes are not valid
// UTF-8, they are read as Windows-1252, so that accented names arrive whole.

import type { ResultadoImportacao } from '../api/clientes';
import { mascaraDocumento } from '../vocabulario';

// 5 MiB, compared with the file's size in bytes before reading it.
export const TAMANHO_MAXIMO_PLANILHA = 5242880;

const BOM_UTF8 = [0xef, 0xbb, 0xbf];

// The Windows-1252 characters of bytes 0x80 to 0x9F; the other bytes stand for their own code
// (as in Latin-1). The five bytes without a character keep their own code, as the web's encoding
// standard says. The table is ours because not every TextDecoder applies it.
// prettier-ignore
const FAIXA_80_9F = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021,
  0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
  0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];

// The bytes read as Windows-1252 (in blocks, so as not to pass too many arguments at once).
export function decodificarWindows1252(bytes: Uint8Array): string {
  const partes: string[] = [];
  const BLOCO = 8192;
  for (let inicio = 0; inicio < bytes.length; inicio += BLOCO) {
    const codigos = Array.from(bytes.subarray(inicio, inicio + BLOCO), (byte) =>
      byte >= 0x80 && byte <= 0x9f ? FAIXA_80_9F[byte - 0x80] : byte,
    );
    partes.push(String.fromCharCode(...codigos));
  }
  return partes.join('');
}

// The spreadsheet's text from the file's bytes; the UTF-8 byte-order mark is dropped.
export function decodificarPlanilha(bytes: Uint8Array): string {
  const temBom = BOM_UTF8.every((byte, i) => bytes[i] === byte);
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    // With the UTF-8 mark the file says what it is: invalid bytes become the replacement character.
    if (temBom) return new TextDecoder('utf-8').decode(bytes);
    return decodificarWindows1252(bytes);
  }
}

// A preview row's document without dots, hyphens and slashes, and with the mask.
export function documentoDaPrevia(documento: string): string {
  return mascaraDocumento(documento.replace(/[.\-/]/g, ''));
}

// "Incluir 1 cliente" or "Incluir 3 clientes".
export function rotuloDeIncluir(novos: number): string {
  return novos === 1 ? 'Incluir 1 cliente' : `Incluir ${novos} clientes`;
}

// "2 clientes incluídos. 1 já estavam no sistema e não foram alterados."
export function textoDoResultado(resultado: ResultadoImportacao): string {
  const { incluidos } = resultado;
  const existentes = Array.isArray(resultado.ja_existiam) ? resultado.ja_existiam.length : 0;
  let texto = incluidos === 1 ? '1 cliente incluído.' : `${incluidos} clientes incluídos.`;
  if (existentes > 0) texto += ` ${existentes} já estavam no sistema e não foram alterados.`;
  return texto;
}
