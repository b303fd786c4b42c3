// Contas do painel do dia: saudação e data, os dois filtros dos prazos, a lista de atenção e o
// tamanho das barras da carteira por regime.

import type { FiltroAgenda, LinhaAgenda } from '../api/obrigacoes';
import { somarDias } from '../clientes/vocabulario';

// Quantas linhas a lista de prazos que precisam de atenção mostra.
export const TAMANHO_DA_ATENCAO = 8;

// "Bom dia" antes do meio-dia, "Boa tarde" antes das 18 h, "Boa noite" depois.
export function saudacao(hora: number): string {
  if (hora < 12) return 'Bom dia';
  if (hora < 18) return 'Boa tarde';
  return 'Boa noite';
}

// A primeira palavra do nome.
export function primeiroNome(nome: string): string {
  return nome.trim().split(/\s+/)[0] ?? '';
}

const formatoLongo = new Intl.DateTimeFormat('pt-BR', {
  weekday: 'long',
  day: 'numeric',
  month: 'long',
  year: 'numeric',
});

// "Segunda-feira, 15 de dezembro de 2025": a data por extenso, com a inicial maiúscula.
export function dataPorExtenso(data: Date): string {
  const texto = formatoLongo.format(data);
  return texto.charAt(0).toUpperCase() + texto.slice(1);
}

// As obrigações atrasadas.
export const filtroAtrasadas: Readonly<FiltroAgenda> = Object.freeze({ so_atrasadas: true });

// As abertas que vencem de hoje até 7 dias depois.
export function filtroProximas(hoje: string): FiltroAgenda {
  return { de: hoje, ate: somarDias(hoje, 7), situacoes: ['pendente', 'em_andamento'] };
}

// As atrasadas seguidas das próximas, cada parte na ordem recebida, cortadas em 8 linhas.
export function listaDeAtencao(atrasadas: LinhaAgenda[], proximas: LinhaAgenda[]): LinhaAgenda[] {
  return [...atrasadas, ...proximas].slice(0, TAMANHO_DA_ATENCAO);
}

// A parte preenchida da barra, em porcentagem da maior quantidade da lista (pelo menos 1).
export function larguraDaBarra(quantidade: number, quantidades: readonly number[]): number {
  const maior = Math.max(1, ...quantidades);
  return (quantidade / maior) * 100;
}
