// Leitura da planilha de clientes (CSV) e os textos da importação.
//
// O arquivo vem do Excel ou de outro programa: salvo como "CSV UTF-8" ou como o CSV comum do
// Excel no Windows, que é Windows-1252. Primeiro tenta UTF-8 estrito; se os bytes não formam
// UTF-8 válido, lê como Windows-1252, para que os nomes acentuados cheguem inteiros.

import type { ResultadoImportacao } from '../api/clientes';
import { mascaraDocumento } from './vocabulario';

// 5 MiB, comparados com o tamanho do arquivo em bytes antes de lê-lo.
export const TAMANHO_MAXIMO_PLANILHA = 5242880;

const BOM_UTF8 = [0xef, 0xbb, 0xbf];

// Os caracteres do Windows-1252 nos bytes 0x80 a 0x9F; os outros bytes valem o próprio código
// (como no Latin-1). Os cinco bytes sem caractere ficam com o próprio código, como manda a norma
// de codificações da web. A tabela é nossa porque nem todo TextDecoder a aplica.
// prettier-ignore
const FAIXA_80_9F = [
  0x20ac, 0x81, 0x201a, 0x192, 0x201e, 0x2026, 0x2020, 0x2021,
  0x2c6, 0x2030, 0x160, 0x2039, 0x152, 0x8d, 0x17d, 0x8f,
  0x90, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
  0x2dc, 0x2122, 0x161, 0x203a, 0x153, 0x9d, 0x17e, 0x178,
];

// Os bytes lidos como Windows-1252 (em blocos, para não passar argumentos demais de uma vez).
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

// O texto da planilha a partir dos bytes do arquivo; a marca BOM do UTF-8 sai do texto.
export function decodificarPlanilha(bytes: Uint8Array): string {
  const temBom = BOM_UTF8.every((byte, i) => bytes[i] === byte);
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    // Com a marca do UTF-8 o arquivo diz o que é: os bytes inválidos viram o caractere de troca.
    if (temBom) return new TextDecoder('utf-8').decode(bytes);
    return decodificarWindows1252(bytes);
  }
}

// O documento de uma linha da prévia sem pontos, hífens e barras, e com a máscara.
export function documentoDaPrevia(documento: string): string {
  return mascaraDocumento(documento.replace(/[.\-/]/g, ''));
}

// "Incluir 1 cliente" ou "Incluir 3 clientes".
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
