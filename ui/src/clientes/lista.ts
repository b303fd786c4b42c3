// Contas da lista e da ficha de clientes: o filtro inicial, a barra de páginas e as linhas de
// texto.

import type { Cliente, FiltroClientes, PaginaClientes, ResumoClientes } from '../api/clientes';
import { mascaraDocumento, nomeDoAnexo, nomeDoRegime } from './vocabulario';

// Ativos, primeira página, sem busca, regime nem responsável.
export function filtroPadrao(): FiltroClientes {
  return { busca: '', regime: null, ativo: true, responsavelId: null, pagina: 0 };
}

export interface Paginacao {
  // A barra só aparece quando há mais clientes que uma página.
  mostrar: boolean;
  primeira: number;
  ultima: number;
  total: number;
  // O índice da última página (a partir de 0).
  ultimaPagina: number;
}

// A barra de páginas a partir da resposta: "primeira–última de total".
export function paginacao(
  pagina: Pick<PaginaClientes, 'total' | 'pagina' | 'por_pagina'>,
): Paginacao {
  const { total, por_pagina: porPagina } = pagina;
  const tamanho = porPagina > 0 ? porPagina : 1;
  return {
    mostrar: total > porPagina,
    primeira: pagina.pagina * porPagina + 1,
    ultima: Math.min(total, (pagina.pagina + 1) * porPagina),
    total,
    ultimaPagina: Math.max(0, Math.ceil(total / tamanho) - 1),
  };
}

// "12 ativos · 3 inativos · 2 sem responsável" (a última parte só quando não é zero).
export function linhaDoResumo(resumo: ResumoClientes): string {
  const base = `${resumo.ativos} ativos · ${resumo.inativos} inativos`;
  return resumo.sem_responsavel !== 0
    ? `${base} · ${resumo.sem_responsavel} sem responsável`
    : base;
}

// O nome do regime, com " · Anexo III" quando há anexo.
export function regimeComAnexo(regime: string, anexo: number | null | undefined): string {
  const nome = nomeDoRegime(regime);
  return anexo ? `${nome} · ${nomeDoAnexo(anexo)}` : nome;
}

// "Campinas/SP", só as partes presentes; vazio quando não há nenhuma.
export function municipioEUf(
  municipio: string | null | undefined,
  uf: string | null | undefined,
): string {
  return [municipio, uf].filter((parte) => parte).join('/');
}

// Se a busca, o regime ou o responsável estão escolhidos (a situação não conta).
export function filtroEscolhido(filtro: FiltroClientes): boolean {
  return filtro.busca.trim() !== '' || filtro.regime !== null || filtro.responsavelId !== null;
}

// A linha sob o nome: "CNPJ 12.345.678/0001-90 · Simples Nacional · Anexo III · Campinas/SP".
export function linhaDaFicha(cliente: Cliente): string {
  const tipo = Array.from(cliente.documento).length === 11 ? 'CPF' : 'CNPJ';
  let linha = `${tipo} ${mascaraDocumento(cliente.documento)} · ${nomeDoRegime(cliente.regime)}`;
  if (cliente.anexo_simples) linha += ` · ${nomeDoAnexo(cliente.anexo_simples)}`;
  if (cliente.municipio) linha += ` · ${cliente.municipio}/${cliente.uf ?? ''}`;
  return linha;
}

// O endereço: logradouro, número e complemento presentes, separados por vírgula.
export function enderecoDaFicha(cliente: Cliente): string {
  return [cliente.logradouro, cliente.numero, cliente.complemento]
    .filter((parte) => parte)
    .join(', ');
}

// O bairro e o "município/UF", os presentes, separados por " · ".
export function bairroECidade(cliente: Cliente): string {
  return [cliente.bairro, municipioEUf(cliente.municipio, cliente.uf)]
    .filter((parte) => parte)
    .join(' · ');
}
