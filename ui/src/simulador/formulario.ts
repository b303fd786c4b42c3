// O formulário do simulador sem a tela: os parâmetros de referência, as reduções oferecidas à
// mão, a leitura dos percentuais digitados, a conferência que monta a entrada do cálculo e o
// caminho de volta (uma simulação salva preenchendo o formulário).

import type { Atividade, EntradaSimulacao, Parametros } from '../api/simulador';
import { formatarDinheiro, lerDinheiro } from '../formatos';

export interface Parametro {
  chave: keyof Parametros;
  rotulo: string;
  padrao: number;
}

// Na ordem dos campos; o rótulo do campo é seguido de " (%)".
export const parametrosDeReferencia: readonly Parametro[] = [
  { chave: 'cbs', rotulo: 'CBS de referência', padrao: 113000 },
  { chave: 'ibs', rotulo: 'IBS de referência (2033)', padrao: 177000 },
  { chave: 'icms', rotulo: 'ICMS hoje (Lucro Presumido)', padrao: 180000 },
  { chave: 'iss', rotulo: 'ISS hoje (Lucro Presumido)', padrao: 50000 },
  { chave: 'encargos_folha', rotulo: 'Encargos da folha (regime normal)', padrao: 278000 },
  { chave: 'cpp_anexo_iv', rotulo: 'CPP por fora (Anexo IV)', padrao: 220000 },
];

export const reducoesManuais: readonly { valor: number; nome: string }[] = [
  0, 30, 40, 50, 60, 70, 80, 100,
].map((valor) => ({
  valor,
  nome:
    valor === 0
      ? 'Sem redução (tributação integral)'
      : valor === 100
        ? 'Alíquota zero'
        : `Redução de ${valor}%`,
}));

export const atividades: readonly { valor: Atividade; nome: string }[] = [
  { valor: 'comercio', nome: 'Comércio' },
  { valor: 'industria', nome: 'Indústria' },
  { valor: 'servico', nome: 'Serviço' },
];

export const CLASSIFICACAO_INICIAL = '000001';

export interface Formulario {
  receita: string;
  folha: string;
  compras: string;
  vendasEmpresas: string;
  anexo: number;
  atividade: Atividade;
  classificacao: string;
  // Em pontos percentuais inteiros (60 para 60%).
  reducao: number;
  parametros: Record<keyof Parametros, string>;
}

// Milionésimos como número pt-BR sem o "%": 113000 dá "11,3", 180000 dá "18".
export function percentualComoTexto(milionesimos: number): string {
  return new Intl.NumberFormat('pt-BR', { maximumFractionDigits: 4, useGrouping: false }).format(
    milionesimos / 10000,
  );
}

export function formularioInicial(): Formulario {
  const parametros = {} as Record<keyof Parametros, string>;
  for (const { chave, padrao } of parametrosDeReferencia) {
    parametros[chave] = percentualComoTexto(padrao);
  }
  return {
    receita: '',
    folha: '',
    compras: '',
    vendasEmpresas: '0',
    anexo: 1,
    atividade: 'comercio',
    classificacao: CLASSIFICACAO_INICIAL,
    reducao: 0,
    parametros,
  };
}

const numeroDecimal = /^[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)$/;

// Um percentual digitado em milionésimos: "11,3" dá 113000, "0,5%" dá 5000 e "1.5" dá 150000 (o
// ponto separa milhares). Vazio, ilegível ou fora de 0 a 100 dá null.
export function lerPercentual(texto: string): number | null {
  const limpo = texto.trim();
  if (limpo === '') return null;
  const numero = limpo.replace('%', '').replace(/\./g, '').replace(',', '.').trim();
  if (!numeroDecimal.test(numero)) return null;
  const valor = Number(numero);
  if (!Number.isFinite(valor) || valor < 0 || valor > 100) return null;
  return Math.round(valor * 10000) + 0;
}

// Anexo e atividade depois de escolher um cliente: o anexo passa a ser o do cliente (quando ele
// tem um); o anexo I leva a comércio, o II a indústria, e um anexo III a V do cliente a serviço.
// Nos outros casos a atividade fica como estava.
export function anexoDoCliente(
  atual: Pick<Formulario, 'anexo' | 'atividade'>,
  anexoCliente: number | null,
): Pick<Formulario, 'anexo' | 'atividade'> {
  const anexo = anexoCliente ?? atual.anexo;
  let atividade = atual.atividade;
  if (anexo === 1) atividade = 'comercio';
  else if (anexo === 2) atividade = 'industria';
  else if (anexoCliente !== null && anexoCliente >= 3 && anexoCliente <= 5) atividade = 'servico';
  return { anexo, atividade };
}

export type Conferencia = { entrada: EntradaSimulacao } | { erro: string };

// Confere o formulário na ordem das regras; a primeira que falha dá o texto e nada é enviado.
export function conferirFormulario(formulario: Formulario): Conferencia {
  const receita = lerDinheiro(formulario.receita);
  if (receita === null || receita <= 0) return { erro: 'Informe a receita dos últimos 12 meses.' };
  const folha = lerDinheiro(formulario.folha.trim() === '' ? '0' : formulario.folha);
  const compras = lerDinheiro(formulario.compras.trim() === '' ? '0' : formulario.compras);
  if (folha === null || compras === null) return { erro: 'Confira os valores de folha e compras.' };
  const vendas = lerPercentual(
    formulario.vendasEmpresas.trim() === '' ? '0' : formulario.vendasEmpresas,
  );
  if (vendas === null) return { erro: 'Vendas para empresas: informe um percentual de 0 a 100.' };
  const parametros = {} as Parametros;
  for (const { chave, rotulo } of parametrosDeReferencia) {
    const valor = lerPercentual(formulario.parametros[chave]);
    if (valor === null) return { erro: `Parâmetro inválido: ${rotulo}.` };
    parametros[chave] = valor;
  }
  const reducao = formulario.reducao * 10000;
  return {
    entrada: {
      receita_anual: receita,
      folha_anual: folha,
      compras_creditaveis: compras,
      percentual_b2b: vendas,
      anexo: formulario.anexo,
      atividade: formulario.atividade,
      reducao_cbs: reducao,
      reducao_ibs: reducao,
      parametros,
    },
  };
}

// Centavos como o campo de valor os mostra: 2345678 dá "23.456,78".
export function dinheiroComoTexto(centavos: number): string {
  return formatarDinheiro(centavos).replace('R$ ', '');
}

// O formulário refeito de uma simulação salva; sem classificação guardada fica a escolhida.
export function formularioDaEntrada(
  entrada: EntradaSimulacao,
  cclasstrib: string | null,
  classificacaoAtual: string,
): Formulario {
  const parametros = {} as Record<keyof Parametros, string>;
  for (const { chave } of parametrosDeReferencia) {
    parametros[chave] = percentualComoTexto(entrada.parametros[chave]);
  }
  return {
    receita: dinheiroComoTexto(entrada.receita_anual),
    folha: dinheiroComoTexto(entrada.folha_anual),
    compras: dinheiroComoTexto(entrada.compras_creditaveis),
    vendasEmpresas: percentualComoTexto(entrada.percentual_b2b),
    anexo: entrada.anexo,
    atividade: entrada.atividade,
    classificacao: cclasstrib ?? classificacaoAtual,
    reducao: Math.round((entrada.reducao_cbs / 1000000) * 100),
    parametros,
  };
}
