// Arithmetic of the day's dashboard: greeting and date, the two deadline filters, the attention
// list and the size of the portfolio-by-regime bars.

import type { FiltroAgenda, LinhaAgenda } from '../api/obrigacoes';
import { somarDias } from '../vocabulario';

// How many rows the list of deadlines that need attention shows.
export const TAMANHO_DA_ATENCAO = 8;

// "Bom dia" before noon, "Boa tarde" before 18:00, "Boa noite" after.
export function saudacao(hora: number): string {
  if (hora < 12) return 'Bom dia';
  if (hora < 18) return 'Boa tarde';
  return 'Boa noite';
}

// The name's first word.
export function primeiroNome(nome: string): string {
  return nome.trim().split(/\s+/)[0] ?? '';
}

const formatoLongo = new Intl.DateTimeFormat('pt-BR', {
  weekday: 'long',
  day: 'numeric',
  month: 'long',
  year: 'numeric',
});

// "Segunda-feira, 15 de dezembro de 2025": the date in words, with a capital initial.
export function dataPorExtenso(data: Date): string {
  const texto = formatoLongo.format(data);
  return texto.charAt(0).toUpperCase() + texto.slice(1);
}

// The overdue obligations.
export const filtroAtrasadas: Readonly<FiltroAgenda> = Object.freeze({ so_atrasadas: true });

// The open ones due from today to 7 days later.
export function filtroProximas(hoje: string): FiltroAgenda {
  return { de: hoje, ate: somarDias(hoje, 7), situacoes: ['pendente', 'em_andamento'] };
}

// The overdue ones followed by the coming ones, each part in the order received, cut at 8 rows.
export function listaDeAtencao(atrasadas: LinhaAgenda[], proximas: LinhaAgenda[]): LinhaAgenda[] {
  return [...atrasadas, ...proximas].slice(0, TAMANHO_DA_ATENCAO);
}

// The bar's filled part, as a percentage of the list's largest quantity (at least 1).
export function larguraDaBarra(quantidade: number, quantidades: readonly number[]): number {
  const maior = Math.max(1, ...quantidades);
  return (quantidade / maior) * 100;
}
