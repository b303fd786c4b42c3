// Formats and readers used by every screen: money, dates, durations and the office's name.

const moeda = new Intl.NumberFormat('pt-BR', {
  style: 'currency',
  currency: 'BRL',
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});

// Centavos as reais, in the Brazilian format: 250075 becomes "R$ 2.500,75"; negative, "-R$ 2.500,75".
export function formatarDinheiro(centavos: number): string {
  const texto = moeda.format(Math.abs(centavos) / 100).replace(/\u00a0|\u202f/g, ' ');
  return centavos < 0 ? '-' + texto : texto;
}

// Reads typed reais into centavos: "R$ 1.234,5" gives 123450, "10" gives 1000. Dots are always
// thousands separators; a comma with one or two decimals. Anything else gives null.
export function lerDinheiro(texto: string): number | null {
  let limpo = texto.trim();
  if (limpo.startsWith('R$')) limpo = limpo.slice(2).replace(/^\s+/, '');
  limpo = limpo.replace(/\./g, '');
  const partes = /^([0-9]+)(?:,([0-9]{1,2}))?$/.exec(limpo);
  if (!partes) return null;
  const inteiro = Number(partes[1]);
  const decimais = Number((partes[2] ?? '').padEnd(2, '0'));
  const centavos = inteiro * 100 + decimais;
  return Number.isSafeInteger(centavos) ? centavos : null;
}

// The office's clock is UTC-3 all year (no daylight saving), as in the back end's calendar.
const DESLOCAMENTO_ESCRITORIO_MS = -3 * 60 * 60 * 1000;

// A moment the program wrote in UTC: "2026-03-10T01:30:00.000Z" or "...+00:00".
const MOMENTO_UTC = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|\+00:00)$/;

// The calendar date (AAAA-MM-DD) a text stands for in the office. A UTC moment becomes the
// office's date: after 21:00 in the office it is still that day there, though UTC is already
// on the next. A plain date, or a moment with another explicit offset (a fiscal document's own
// time, "2026-03-10T23:00:00-03:00"), already starts with the right date and keeps it.
function dataNoEscritorio(texto: string): string {
  if (MOMENTO_UTC.test(texto)) {
    const instante = Date.parse(texto);
    if (!Number.isNaN(instante)) {
      return new Date(instante + DESLOCAMENTO_ESCRITORIO_MS).toISOString().slice(0, 10);
    }
  }
  return texto.slice(0, 10);
}

// A date or a moment as DD/MM/AAAA, on the office's calendar (see dataNoEscritorio), without
// checking the date.
export function formatarData(texto: string): string {
  const data = dataNoEscritorio(texto);
  return `${data.slice(8, 10)}/${data.slice(5, 7)}/${data.slice(0, 4)}`;
}

// Whole seconds as H:MM:SS from one hour on, and MM:SS below that.
export function formatarDuracao(segundos: number): string {
  const total = Number.isFinite(segundos) && segundos > 0 ? Math.floor(segundos) : 0;
  const horas = Math.floor(total / 3600);
  const minutos = Math.floor((total % 3600) / 60);
  const resto = total % 60;
  const mmss = `${String(minutos).padStart(2, '0')}:${String(resto).padStart(2, '0')}`;
  return horas > 0 ? `${horas}:${mmss}` : mmss;
}

// Joins each run of white space into one space and trims the ends.
export function juntarEspacos(texto: string): string {
  return texto.split(/[\s\u0085]+/u).filter(Boolean).join(' ');
}

// A short value that must not be broken across lines (an amount and its currency sign, "Anexo
// III", "Sem responsável"): its blanks become no-break spaces.
export function semQuebra(texto: string): string {
  return texto.replace(/[ \t\n\r\f\v]+/g, '\u00a0');
}

export const NOME_ESCRITORIO_MAXIMO = 40;

// Checks the office's name before sending it; returns the message, or null when it will do.
export function conferirNomeEscritorio(texto: string): string | null {
  const nome = juntarEspacos(texto);
  if (nome === '') return 'Digite o nome do escritório.';
  if (Array.from(nome).length > NOME_ESCRITORIO_MAXIMO) {
    return 'O nome do escritório pode ter no máximo 40 caracteres.';
  }
  return null;
}
