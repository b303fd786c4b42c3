// Rules of the obligations agenda: the periods and each one's filter, the completion's choices
// and record, and the texts of manual generation and of an obligation already closed.

import type { Baixa, Esfera, FiltroAgenda, LinhaAgenda, Situacao } from '../api/obrigacoes';
import { formatarData } from '../formatos';
import {
  mesEAno,
  nomesDeSituacao,
  situacaoAberta,
  somarDias,
  ultimoDiaDoMes,
} from '../vocabulario';

export type Periodo = 'atrasadas' | 'semana' | 'mes' | 'proximo_mes' | 'todas_abertas';

export const periodos: readonly { valor: Periodo; nome: string }[] = [
  { valor: 'atrasadas', nome: 'Atrasadas' },
  { valor: 'semana', nome: 'Próximos 7 dias' },
  { valor: 'mes', nome: 'Este mês' },
  { valor: 'proximo_mes', nome: 'Próximo mês' },
  { valor: 'todas_abertas', nome: 'Tudo em aberto' },
];

export const PERIODO_PADRAO: Periodo = 'semana';

const abertas: Situacao[] = ['pendente', 'em_andamento'];

// The filter keys each period sets, from today (AAAA-MM-DD).
export function filtroDoPeriodo(periodo: Periodo, hoje: string): FiltroAgenda {
  switch (periodo) {
    case 'atrasadas':
      return { so_atrasadas: true };
    case 'semana':
      return { de: hoje, ate: somarDias(hoje, 7), situacoes: [...abertas] };
    case 'mes':
      return { de: `${hoje.slice(0, 7)}-01`, ate: ultimoDiaDoMes(hoje) };
    case 'proximo_mes': {
      const de = somarDias(ultimoDiaDoMes(hoje), 1);
      return { de, ate: ultimoDiaDoMes(de) };
    }
    case 'todas_abertas':
      return { situacoes: [...abertas] };
  }
}

// The filter the agenda sends: the period's, the sphere (null for all) and the search applied.
export function filtroDaAgenda(
  periodo: Periodo,
  hoje: string,
  esfera: Esfera | null,
  busca: string,
): FiltroAgenda {
  return { ...filtroDoPeriodo(periodo, hoje), esfera, busca };
}

// Closed when delivered or dispensed.
export function linhaFechada(linha: Pick<LinhaAgenda, 'situacao'>): boolean {
  return !situacaoAberta(linha.situacao);
}

export interface EscolhaDeBaixa {
  valor: Situacao;
  nome: string;
}

// The dialog's choices: reopen a closed one; on an open one, in progress, delivered and, for
// whoever may, dispensed.
export function escolhasDeBaixa(
  linha: Pick<LinhaAgenda, 'situacao'>,
  podeDispensar: boolean,
): EscolhaDeBaixa[] {
  if (linhaFechada(linha)) return [{ valor: 'pendente', nome: 'Reabrir' }];
  const escolhas: EscolhaDeBaixa[] = [
    { valor: 'em_andamento', nome: 'Em andamento' },
    { valor: 'entregue', nome: 'Entregue' },
  ];
  if (podeDispensar) escolhas.push({ valor: 'dispensada', nome: 'Dispensada' });
  return escolhas;
}

// A primeira escolha marcada: reabrir numa fechada, entregue numa aberta.
export function escolhaInicial(linha: Pick<LinhaAgenda, 'situacao'>): Situacao {
  return linhaFechada(linha) ? 'pendente' : 'entregue';
}

export interface Decisao {
  situacao: Situacao;
  protocolo: string;
  observacao: string;
  naoGerarMais: boolean;
}

// The completion's record: trimmed texts (empty ones become null), sent even when the fields are
// hidden; "não gerar mais" only counts when dispensing.
export function montarBaixa(decisao: Decisao): Baixa {
  const protocolo = decisao.protocolo.trim();
  const observacao = decisao.observacao.trim();
  return {
    situacao: decisao.situacao,
    protocolo: protocolo === '' ? null : protocolo,
    observacao: observacao === '' ? null : observacao,
    nao_gerar_mais: decisao.situacao === 'dispensada' && decisao.naoGerarMais,
  };
}

// "Entregue por ana em 05/03/2025. Motivo: …" for a closed obligation.
export function textoDaLinhaFechada(linha: LinhaAgenda): string {
  let texto = nomesDeSituacao[linha.situacao] ?? linha.situacao;
  if (linha.baixado_por) texto += ` por ${linha.baixado_por}`;
  if (linha.entregue_em) texto += ` em ${formatarData(linha.entregue_em)}`;
  texto += '.';
  if (linha.observacao) texto += ` Motivo: ${linha.observacao}`;
  return texto;
}

// What the manual generation of a competência (AAAA-MM) says once done.
export function textoDaGeracao(criadas: number, competencia: string): string {
  if (criadas === 0) return 'Nada novo: essa competência já estava gerada.';
  return `${criadas} obrigações criadas para a competência ${mesEAno(competencia)}.`;
}
