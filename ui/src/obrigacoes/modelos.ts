// Rules of the obligation models in the interface: the blank model, changing the deadline type
// and the periodicity, reading the typed UFs and the list's texts.

import type { Regime } from '../api/clientes';
import type { Modelo, ModeloEntrada, Periodicidade, Regra } from '../api/obrigacoes';
import { nomeDaEsfera } from '../vocabulario';

// prettier-ignore
export const mesesAbreviados: readonly string[] = [
  'Jan', 'Fev', 'Mar', 'Abr', 'Mai', 'Jun', 'Jul', 'Ago', 'Set', 'Out', 'Nov', 'Dez',
];

export function modeloEmBranco(): ModeloEntrada {
  return {
    nome: '',
    esfera: 'municipal',
    periodicidade: 'mensal',
    mes_referencia: null,
    regra: { tipo: 'dia', dia: 10 },
    meses_depois: 1,
    ajuste: 'antecipa',
    regimes: [],
    dias_alerta: 5,
    ufs: [],
  };
}

// The ten fields of a listed model, for editing.
export function modeloDaLinha(modelo: Modelo): ModeloEntrada {
  return {
    nome: modelo.nome,
    esfera: modelo.esfera,
    periodicidade: modelo.periodicidade,
    mes_referencia: modelo.mes_referencia ?? null,
    regra: { ...modelo.regra },
    meses_depois: modelo.meses_depois,
    ajuste: modelo.ajuste,
    regimes: [...(modelo.regimes ?? [])],
    dias_alerta: modelo.dias_alerta,
    ufs: [...(modelo.ufs ?? [])],
  };
}

// The number the day field shows: the fixed day, the n-th working day, or 1 for the last working day.
export function numeroDaRegra(regra: Regra): number {
  if (regra.tipo === 'dia') return regra.dia;
  if (regra.tipo === 'dia_util') return regra.n;
  return 1;
}

// The rule made again with the chosen type and the number shown.
export function regraCom(tipo: Regra['tipo'], numero: number): Regra {
  if (tipo === 'dia') return { tipo, dia: numero };
  if (tipo === 'dia_util') return { tipo, n: numero };
  return { tipo: 'ultimo_dia_util' };
}

// The typed number; an empty field counts as 0.
export function numeroDigitado(texto: string): number {
  const numero = Number(texto);
  return texto.trim() === '' || !Number.isFinite(numero) ? 0 : numero;
}

// Changes the periodicity: a yearly one keeps its month (12 when it had none); the others, none.
export function mudarPeriodicidade(
  modelo: ModeloEntrada,
  periodicidade: Periodicidade,
): ModeloEntrada {
  return {
    ...modelo,
    periodicidade,
    mes_referencia: periodicidade === 'anual' ? (modelo.mes_referencia ?? 12) : null,
  };
}

// The typed UFs: the parts between commas, trimmed and in upper case; empty ones are dropped,
// except the last (a comma just typed stays while the next UF is typed).
export function lerUfs(texto: string): string[] {
  if (texto.trim() === '') return [];
  const partes = texto.split(',').map((parte) => parte.trim().toUpperCase());
  return partes.filter((parte, i) => parte !== '' || i === partes.length - 1);
}

// Marks or unmarks a regime; a marked one goes to the end of the list.
export function alternarRegime(
  regimes: readonly Regime[],
  regime: Regime,
  marcado: boolean,
): Regime[] {
  const sem = regimes.filter((atual) => atual !== regime);
  return marcado ? [...sem, regime] : sem;
}

// The small line under the name: "Federal · anual (competência de Dez) · criado pelo escritório".
export function detalheDoModelo(
  modelo: Pick<Modelo, 'esfera' | 'periodicidade' | 'mes_referencia' | 'padrao'>,
): string {
  const periodicidade =
    modelo.periodicidade === 'anual'
      ? `anual (competência de ${mesesAbreviados[(modelo.mes_referencia ?? 1) - 1] ?? mesesAbreviados[0]})`
      : modelo.periodicidade;
  const origem = modelo.padrao ? '' : ' · criado pelo escritório';
  return `${nomeDaEsfera(modelo.esfera)} · ${periodicidade}${origem}`;
}
