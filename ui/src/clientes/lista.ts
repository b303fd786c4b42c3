// Arithmetic of the clients list and record: the initial filter, the page bar and the text
// lines.

import type { Cliente, FiltroClientes, PaginaClientes, ResumoClientes } from '../api/clientes';
import { mascaraDocumento, nomeDoAnexo, nomeDoRegime } from '../vocabulario';

// Active, first page, no search, regime or responsible.
export function filtroPadrao(): FiltroClientes {
  return { busca: '', regime: null, ativo: true, responsavelId: null, pagina: 0 };
}

export interface Paginacao {
  // The bar only appears when there are more clients than one page.
  mostrar: boolean;
  primeira: number;
  ultima: number;
  total: number;
  // The index of the last page (from 0).
  ultimaPagina: number;
}

// The page bar from the answer: "first–last of total".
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

// "12 ativos · 3 inativos · 2 sem responsável" (the last part only when it is not zero).
export function linhaDoResumo(resumo: ResumoClientes): string {
  const base = `${resumo.ativos} ativos · ${resumo.inativos} inativos`;
  return resumo.sem_responsavel !== 0
    ? `${base} · ${resumo.sem_responsavel} sem responsável`
    : base;
}

// The regime's name, with " · Anexo III" when there is an annex.
export function regimeComAnexo(regime: string, anexo: number | null | undefined): string {
  const nome = nomeDoRegime(regime);
  return anexo ? `${nome} · ${nomeDoAnexo(anexo)}` : nome;
}

// "Campinas/SP", only the parts present; empty when there are none.
export function municipioEUf(
  municipio: string | null | undefined,
  uf: string | null | undefined,
): string {
  return [municipio, uf].filter((parte) => parte).join('/');
}

// Whether the search, the regime or the responsible is chosen (the status doesn't count).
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

// The address: street, number and complement present, separated by commas.
export function enderecoDaFicha(cliente: Cliente): string {
  return [cliente.logradouro, cliente.numero, cliente.complemento]
    .filter((parte) => parte)
    .join(', ');
}

// The district and the "município/UF", those present, separated by " · ".
export function bairroECidade(cliente: Cliente): string {
  return [cliente.bairro, municipioEUf(cliente.municipio, cliente.uf)]
    .filter((parte) => parte)
    .join(' · ');
}
