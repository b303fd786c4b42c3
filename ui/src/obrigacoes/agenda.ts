// Regras da agenda de obrigações: os períodos e o filtro de cada um, as escolhas e o registro da
// baixa, e os textos da geração manual e da obrigação já fechada.

import type { Baixa, Esfera, FiltroAgenda, LinhaAgenda, Situacao } from '../api/obrigacoes';
import { formatarData } from '../formatos';
import {
  mesEAno,
  nomesDeSituacao,
  situacaoAberta,
  somarDias,
  ultimoDiaDoMes,
} from '../clientes/vocabulario';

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

// As chaves do filtro que cada período põe, a partir de hoje (AAAA-MM-DD).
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

// O filtro que a agenda envia: o do período, a esfera (null para todas) e a busca aplicada.
export function filtroDaAgenda(
  periodo: Periodo,
  hoje: string,
  esfera: Esfera | null,
  busca: string,
): FiltroAgenda {
  return { ...filtroDoPeriodo(periodo, hoje), esfera, busca };
}

// Fechada quando entregue ou dispensada.
export function linhaFechada(linha: Pick<LinhaAgenda, 'situacao'>): boolean {
  return !situacaoAberta(linha.situacao);
}

export interface EscolhaDeBaixa {
  valor: Situacao;
  nome: string;
}

// As escolhas do diálogo: reabrir uma fechada; numa aberta, em andamento, entregue e, para quem
// pode, dispensada.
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

// O registro da baixa: textos aparados (vazios viram null), enviados mesmo quando os campos
// estão escondidos; "não gerar mais" só vale ao dispensar.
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

// "Entregue por ana em 05/03/2025. Motivo: …" para uma obrigação fechada.
export function textoDaLinhaFechada(linha: LinhaAgenda): string {
  let texto = nomesDeSituacao[linha.situacao] ?? linha.situacao;
  if (linha.baixado_por) texto += ` por ${linha.baixado_por}`;
  if (linha.entregue_em) texto += ` em ${formatarData(linha.entregue_em)}`;
  texto += '.';
  if (linha.observacao) texto += ` Motivo: ${linha.observacao}`;
  return texto;
}

// O que a geração manual de uma competência (AAAA-MM) diz depois de pronta.
export function textoDaGeracao(criadas: number, competencia: string): string {
  if (criadas === 0) return 'Nada novo: essa competência já estava gerada.';
  return `${criadas} obrigações criadas para a competência ${mesEAno(competencia)}.`;
}
