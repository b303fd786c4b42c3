// Regras dos modelos de obrigação na interface: o modelo em branco, a troca do tipo de prazo e da
// periodicidade, a leitura das UFs digitadas e os textos da lista.

import type { Regime } from '../api/clientes';
import type { Modelo, ModeloEntrada, Periodicidade, Regra } from '../api/obrigacoes';
import { nomeDaEsfera } from '../clientes/vocabulario';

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

// Os dez campos de um modelo da lista, para editar.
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

// O número que o campo do dia mostra: o dia fixo, o n-ésimo dia útil, ou 1 no último dia útil.
export function numeroDaRegra(regra: Regra): number {
  if (regra.tipo === 'dia') return regra.dia;
  if (regra.tipo === 'dia_util') return regra.n;
  return 1;
}

// A regra refeita com o tipo escolhido e o número mostrado.
export function regraCom(tipo: Regra['tipo'], numero: number): Regra {
  if (tipo === 'dia') return { tipo, dia: numero };
  if (tipo === 'dia_util') return { tipo, n: numero };
  return { tipo: 'ultimo_dia_util' };
}

// O número digitado; o campo vazio conta como 0.
export function numeroDigitado(texto: string): number {
  const numero = Number(texto);
  return texto.trim() === '' || !Number.isFinite(numero) ? 0 : numero;
}

// Troca a periodicidade: a anual fica com o mês que tinha (12 quando não tinha); as outras, sem.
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

// As UFs digitadas: partes entre vírgulas, aparadas e em maiúsculas; as vazias saem, menos a
// última (a vírgula recém-digitada fica enquanto a próxima UF é digitada).
export function lerUfs(texto: string): string[] {
  if (texto.trim() === '') return [];
  const partes = texto.split(',').map((parte) => parte.trim().toUpperCase());
  return partes.filter((parte, i) => parte !== '' || i === partes.length - 1);
}

// Marca ou desmarca um regime; o marcado vai para o fim da lista.
export function alternarRegime(
  regimes: readonly Regime[],
  regime: Regime,
  marcado: boolean,
): Regime[] {
  const sem = regimes.filter((atual) => atual !== regime);
  return marcado ? [...sem, regime] : sem;
}

// A linha pequena sob o nome: "Federal · anual (competência de Dez) · criado pelo escritório".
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
