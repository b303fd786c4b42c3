// Operações do cofre de notas fiscais: lista, contadores, importação de XML, detalhe, XML
// guardado e a conferência do IBS/CBS com a calculadora da Receita.

import { chamarComando } from '../comandos';

export type SituacaoNota = 'pendente' | 'ok' | 'divergente' | 'dispensada' | 'nao_suportada';

// Uma nota como notas_listar e nota_detalhe a devolvem.
export interface Nota {
  id: number;
  cliente_id: number;
  cliente: string;
  chave: string;
  modelo: number;
  numero: number;
  serie: number;
  emitida_em: string;
  fato_gerador: string;
  competencia: string;
  papel: 'emitida' | 'recebida';
  contraparte_nome: string | null;
  contraparte_doc: string | null;
  uf: string;
  municipio: string;
  crt: number | null;
  valor_total: number;
  situacao: SituacaoNota;
  conferida_em: string | null;
  versao_calculadora: string | null;
  problemas: number;
}

export interface PaginaNotas {
  linhas: Nota[];
  total: number;
  por_pagina: number;
}

export interface ResumoNotas {
  total: number;
  pendentes: number;
  ok: number;
  divergentes: number;
  dispensadas: number;
  nao_suportadas: number;
  clientes_com_divergencia: number;
}

export interface ResultadoImportacao {
  importadas: number;
  ja_estavam: number;
  recusadas: { arquivo: string; motivo: string }[];
}

export interface ResultadoConferencia {
  conferidas: number;
  ok: number;
  divergentes: number;
  restantes: number;
}

export interface ItemNota {
  numero: number;
  descricao: string;
  ncm: string;
  cfop: string;
  nbs: string | null;
  ctribnac: string | null;
  valor: number;
  cst: string | null;
  cclasstrib: string | null;
  base: number | null;
  p_ibs_uf: number | null;
  v_ibs_uf: number | null;
  p_ibs_mun: number | null;
  v_ibs_mun: number | null;
  p_cbs: number | null;
  v_cbs: number | null;
  conferencia: string | null;
}

export interface DetalheNota {
  nota: Nota;
  itens: ItemNota[];
}

export interface FiltroNotas {
  competencia: string | null;
  situacao: SituacaoNota | null;
  busca: string;
  pagina: number;
}

export const comandosNotas = {
  listar: (filtro: FiltroNotas) => chamarComando<PaginaNotas>('notas_listar', { filtro }),
  resumo: (competencia: string | null) =>
    chamarComando<ResumoNotas>('notas_resumo', { clienteId: null, competencia }),
  importar: (arquivos: { nome: string; conteudo: string }[]) =>
    chamarComando<ResultadoImportacao>('notas_importar', { arquivos }),
  conferir: (competencia: string | null) =>
    chamarComando<ResultadoConferencia>('notas_conferir', { clienteId: null, competencia }),
  reabrir: (competencia: string) =>
    chamarComando<number>('notas_reabrir', { clienteId: null, competencia }),
  detalhe: (id: number) => chamarComando<DetalheNota>('nota_detalhe', { id }),
  xml: (id: number) => chamarComando<{ nome: string; conteudo: string }>('nota_xml', { id }),
};
