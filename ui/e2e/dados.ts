// Made-up data for the browser tests: CNPJs with valid check digits, spreadsheet files as Excel
// saves them, and the dates the agenda's periods cover.

// The two check digits of a CNPJ's first twelve digits.
function digitosVerificadores(base: string): string {
  const pesos = [6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2];
  let numero = base;
  for (let vez = 0; vez < 2; vez += 1) {
    const deslocamento = vez === 0 ? 1 : 0;
    let soma = 0;
    for (let i = 0; i < numero.length; i += 1) {
      soma += Number(numero[i]) * pesos[i + deslocamento];
    }
    const resto = soma % 11;
    numero += String(resto < 2 ? 0 : 11 - resto);
  }
  return numero.slice(12);
}

// A valid CNPJ (14 digits, no punctuation) made from a number; different numbers, different CNPJs.
export function cnpjValido(n: number): string {
  const base = `${String(31_000_000 + n).padStart(8, '0')}0001`;
  return base + digitosVerificadores(base);
}

// "00.000.000/0000-00".
export function cnpjComMascara(cnpj: string): string {
  return cnpj.replace(/^(.{2})(.{3})(.{3})(.{4})(.{2})$/, '$1.$2.$3/$4-$5');
}

// A spreadsheet saved by Excel as CSV: semicolons and CRLF line ends.
export function textoCsv(linhas: readonly (readonly string[])[]): string {
  return `${linhas.map((l) => l.join(';')).join('\r\n')}\r\n`;
}

// "CSV UTF-8" of Excel: UTF-8 with the byte order mark.
export function csvUtf8(linhas: readonly (readonly string[])[]): Buffer {
  return Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(textoCsv(linhas), 'utf8')]);
}

// The plain "CSV" of Excel on Windows: Windows-1252 (for the letters of Portuguese, the same
// bytes as Latin-1).
export function csvWindows1252(linhas: readonly (readonly string[])[]): Buffer {
  const texto = textoCsv(linhas);
  if (/[^\u0000-\u00ff]/.test(texto)) throw new Error('texto fora do Windows-1252');
  return Buffer.from(texto, 'latin1');
}

export const cabecalhoDaPlanilha = [
  'CNPJ',
  'Razão social',
  'Nome fantasia',
  'Regime',
  'Anexo',
  'CNAE',
  'Cidade',
  'UF',
  'E-mail',
  'Telefone',
];

// Dates as AAAA-MM-DD texts, with no time zone involved.
export function somarDias(data: string, dias: number): string {
  const d = new Date(`${data}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + dias);
  return d.toISOString().slice(0, 10);
}

export function ultimoDiaDoMes(data: string): string {
  const [ano, mes] = data.split('-').map(Number);
  return new Date(Date.UTC(ano, mes, 0)).toISOString().slice(0, 10);
}

// The office's clock is UTC-3 all year: the office's date (AAAA-MM-DD) at a moment given in
// milliseconds since 1970, as the screens show the moments the program records in UTC.
export function dataDoEscritorio(instante: number): string {
  return new Date(instante - 3 * 3600 * 1000).toISOString().slice(0, 10);
}

export function hojeDoEscritorio(): string {
  return dataDoEscritorio(Date.now());
}

// "2025-12-31" → "31/12/2025".
export function dataNaTela(data: string): string {
  const [ano, mes, dia] = data.split('-');
  return `${dia}/${mes}/${ano}`;
}

// "31/12/2025" → "2025-12-31".
export function dataDaTela(texto: string): string {
  const [dia, mes, ano] = texto.trim().split('/');
  return `${ano}-${mes}-${dia}`;
}

// One client of a spreadsheet with the header above.
export interface ClienteDaPlanilha {
  cnpj: string;
  razao: string;
  regime: string;
  fantasia?: string;
  anexo?: string;
  cnae?: string;
  cidade?: string;
  uf?: string;
  email?: string;
  telefone?: string;
}

export function linhaDaPlanilha(c: ClienteDaPlanilha): string[] {
  return [
    c.cnpj,
    c.razao,
    c.fantasia ?? '',
    c.regime,
    c.anexo ?? '',
    c.cnae ?? '',
    c.cidade ?? '',
    c.uf ?? '',
    c.email ?? '',
    c.telefone ?? '',
  ];
}
