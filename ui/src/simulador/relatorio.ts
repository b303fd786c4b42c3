// O relatório da simulação sem a tela: os formatos próprios (reais inteiros, percentuais), o
// cenário em destaque de cada ano, o texto do quadro de informação e a geometria do gráfico de
// barras. Só aritmética de exibição: todo número vem do resultado do programa.

import type {
  AnoCenario,
  Cenario,
  CodigoCenario,
  ResultadoSimulacao,
  Simulacao,
} from '../api/simulador';
import { comMilhar } from '../vocabulario';

export const apresentacaoDosCenarios: Readonly<
  Record<CodigoCenario, { nome: string; subtitulo: string; cor: string }>
> = {
  simples_puro: { nome: 'Simples puro', subtitulo: 'IBS/CBS dentro do DAS', cor: '#1a62d6' },
  simples_hibrido: {
    nome: 'Simples híbrido',
    subtitulo: 'IBS/CBS apurados por fora do DAS',
    cor: '#f08a24',
  },
  lucro_presumido: {
    nome: 'Lucro Presumido',
    subtitulo: 'Regime regular do IBS/CBS',
    cor: '#8b5cf6',
  },
};

export function nomeDoCenario(codigo: string): string {
  return apresentacaoDosCenarios[codigo as CodigoCenario]?.nome ?? codigo;
}

// Arredonda ao inteiro mais próximo, a metade para longe do zero.
function arredondar(valor: number): number {
  return Math.sign(valor) * Math.round(Math.abs(valor)) + 0;
}

// Centavos em reais inteiros: 2345678 dá "R$ 23.457".
export function reaisInteiros(centavos: number): string {
  return `R$ ${comMilhar(arredondar(centavos / 100))}`;
}

// Milionésimos como percentual pt-BR com casas fixas: 113000 com uma casa dá "11,3%".
export function percentual(milionesimos: number, casas = 2): string {
  const numero = new Intl.NumberFormat('pt-BR', {
    minimumFractionDigits: casas,
    maximumFractionDigits: casas,
  }).format(milionesimos / 10000);
  return `${numero}%`;
}

export function cenariosDisponiveis(resultado: ResultadoSimulacao): Cenario[] {
  return resultado.cenarios.filter((cenario) => cenario.indisponivel === null);
}

// Os anos do primeiro cenário disponível (nenhum quando todos estão indisponíveis).
export function anosDoRelatorio(resultado: ResultadoSimulacao): number[] {
  return (cenariosDisponiveis(resultado)[0]?.anos ?? []).map((linha) => linha.ano);
}

export function linhaDoAno(cenario: Cenario, ano: number): AnoCenario | undefined {
  return cenario.anos.find((linha) => linha.ano === ano);
}

// O cenário em destaque no ano: as escolhas do programa em 2027 e de 2033 em diante; entre os
// dois, o disponível de menor custo líquido no ano (no empate, o primeiro da lista).
export function cenarioDestacado(resultado: ResultadoSimulacao, ano: number): string | null {
  if (ano === 2027) return resultado.indicado_2027;
  if (ano >= 2033) return resultado.indicado_2033;
  let melhor: string | null = null;
  let menor = Infinity;
  for (const cenario of cenariosDisponiveis(resultado)) {
    const custo = linhaDoAno(cenario, ano)?.custo_liquido ?? Infinity;
    if (custo < menor) {
      menor = custo;
      melhor = cenario.codigo;
    }
  }
  return melhor;
}

// A carga total do ano sobre a receita, em milionésimos arredondados.
export function cargaSobreReceita(total: number, receita: number): number {
  return receita === 0 ? 0 : arredondar((total * 1000000) / receita);
}

// O parágrafo do quadro de informação no topo do relatório.
export function textoInformativo(simulacao: Simulacao): string {
  const { entrada, resultado } = simulacao;
  let texto =
    'Estimativa para apoiar a decisão, não uma apuração. ' +
    `Receita de ${reaisInteiros(entrada.receita_anual)}, ` +
    `folha de ${reaisInteiros(entrada.folha_anual)} e ` +
    `compras de ${reaisInteiros(entrada.compras_creditaveis)} mantidas de 2027 a 2033; ` +
    `CBS de ${percentual(entrada.parametros.cbs, 1)} e IBS de ${percentual(entrada.parametros.ibs, 1)}. `;
  texto +=
    simulacao.versao_calculadora !== null
      ? `Redução de alíquota da cClassTrib ${simulacao.cclasstrib ?? ''} conferida na Calculadora de Tributos da Receita Federal (${simulacao.versao_calculadora}).`
      : `Redução de alíquota informada à mão: ${percentual(entrada.reducao_cbs, 0)}.`;
  if (resultado.aliquota_efetiva_simples !== null) {
    texto += ` Alíquota efetiva estimada do Simples: ${percentual(resultado.aliquota_efetiva_simples)}.`;
  }
  return texto;
}

// ---- Gráfico do custo líquido ----

export const grafico = {
  largura: 720,
  altura: 220,
  esquerda: 64,
  direita: 8,
  topo: 10,
  base: 26,
} as const;

const alturaUtil = grafico.altura - grafico.topo - grafico.base;
const chao = grafico.altura - grafico.base;

export interface Barra {
  x: number;
  y: number;
  largura: number;
  altura: number;
  cor: string;
  dica: string;
}

export interface GeometriaGrafico {
  maximo: number;
  grades: { y: number; rotulo: string }[];
  grupos: { ano: number; xRotulo: number; yRotulo: number; barras: Barra[] }[];
}

// Onde cada barra, linha de grade e ano fica na área de 720 × 220 unidades.
export function geometriaDoGrafico(resultado: ResultadoSimulacao): GeometriaGrafico {
  const cenarios = cenariosDisponiveis(resultado);
  const anos = anosDoRelatorio(resultado);
  let maximo = 1;
  for (const cenario of cenarios) {
    for (const linha of cenario.anos) maximo = Math.max(maximo, linha.custo_liquido);
  }
  const grades = [0, 0.25, 0.5, 0.75, 1].map((fracao) => ({
    y: chao - alturaUtil * fracao,
    rotulo: `${comMilhar(arredondar((maximo * fracao) / 100000))} mil`,
  }));
  const larguraGrupo =
    anos.length > 0 ? (grafico.largura - grafico.esquerda - grafico.direita) / anos.length : 0;
  const fatia = cenarios.length > 0 ? (larguraGrupo - 16) / cenarios.length : 0;
  const grupos = anos.map((ano, i) => {
    const inicio = grafico.esquerda + i * larguraGrupo;
    const barras: Barra[] = [];
    cenarios.forEach((cenario, j) => {
      const linha = linhaDoAno(cenario, ano);
      if (!linha) return;
      const altura = (alturaUtil * Math.max(0, linha.custo_liquido)) / maximo;
      if (altura <= 0) return;
      barras.push({
        x: inicio + 8 + j * fatia,
        y: chao - altura,
        largura: fatia - 3,
        altura,
        cor: apresentacaoDosCenarios[cenario.codigo]?.cor ?? '#5d6b80',
        dica: `${cenario.nome} em ${ano}: ${reaisInteiros(linha.custo_liquido)}`,
      });
    });
    return { ano, xRotulo: inicio + larguraGrupo / 2, yRotulo: grafico.altura - 8, barras };
  });
  return { maximo, grades, grupos };
}
