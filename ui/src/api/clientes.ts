// Client portfolio operations: list, record, registration, status, spreadsheet import and the
// public CNPJ and CEP lookups. Each one only passes its fixed arguments to the program.

import { chamarComando } from '../comandos';

export type Regime =
  | 'mei'
  | 'simples_nacional'
  | 'simples_hibrido'
  | 'lucro_presumido'
  | 'lucro_real'
  | 'imune_isenta'
  | 'pessoa_fisica';

// A client as the form sends it: the 22 fields, in the program's order. `anexo_simples` and
// `responsavel_id` are numbers; the others, text (or null when empty).
export interface ClienteEntrada {
  documento: string;
  razao_social: string;
  nome_fantasia: string | null;
  regime: Regime | null;
  anexo_simples: number | null;
  cnae: string | null;
  inscricao_estadual: string | null;
  inscricao_municipal: string | null;
  cep: string | null;
  logradouro: string | null;
  numero: string | null;
  complemento: string | null;
  bairro: string | null;
  municipio: string | null;
  uf: string | null;
  codigo_ibge: string | null;
  email: string | null;
  telefone: string | null;
  contato: string | null;
  responsavel_id: number | null;
  inicio_atendimento: string | null;
  observacoes: string | null;
}

// A client as cliente_obter returns it: the stored fields, without masks.
export interface Cliente extends Omit<ClienteEntrada, 'regime'> {
  id: number;
  regime: string;
  responsavel: string | null;
  ativo: boolean;
  criado_em: string;
  atualizado_em: string;
}

export interface LinhaCliente {
  id: number;
  documento: string;
  razao_social: string;
  nome_fantasia: string | null;
  regime: string;
  anexo_simples: number | null;
  municipio: string | null;
  uf: string | null;
  responsavel: string | null;
  ativo: boolean;
}

export interface PaginaClientes {
  linhas: LinhaCliente[];
  total: number;
  pagina: number;
  por_pagina: number;
}

export interface ResumoClientes {
  ativos: number;
  inativos: number;
  sem_responsavel: number;
  por_regime: { regime: string; quantidade: number }[];
}

export interface Responsavel {
  id: number;
  nome: string;
}

// The list's filter; `ativo` null lists active and inactive clients.
export interface FiltroClientes {
  busca: string;
  regime: Regime | null;
  ativo: boolean | null;
  responsavelId: number | null;
  pagina: number;
}

export interface PreviaImportacao {
  validos: {
    linha: number;
    documento: string;
    razao_social: string;
    regime: string;
    municipio?: string | null;
    uf?: string | null;
    ja_existe: boolean;
  }[];
  recusados: { linha: number; documento: string; motivo: string }[];
  novos: number;
}

export interface ResultadoImportacao {
  incluidos: number;
  ja_existiam: string[];
}

export interface ConsultaCnpj {
  razao_social: string;
  nome_fantasia: string | null;
  cnae: string | null;
  cnae_descricao: string | null;
  cep: string | null;
  logradouro: string | null;
  numero: string | null;
  complemento: string | null;
  bairro: string | null;
  municipio: string | null;
  uf: string | null;
  codigo_ibge: string | null;
  telefone: string | null;
  email: string | null;
  regime_sugerido: Regime | null;
  situacao_cadastral: string | null;
  inicio_atividade?: string | null;
}

export interface ConsultaCep {
  cep: string;
  logradouro: string | null;
  bairro: string | null;
  municipio: string | null;
  uf: string | null;
  codigo_ibge: string | null;
}

export const comandosClientes = {
  listar: (filtro: FiltroClientes) =>
    chamarComando<PaginaClientes>('clientes_listar', {
      busca: filtro.busca,
      regime: filtro.regime,
      ativo: filtro.ativo,
      responsavelId: filtro.responsavelId,
      pagina: filtro.pagina,
    }),
  obter: (id: number) => chamarComando<Cliente>('cliente_obter', { id }),
  resumo: () => chamarComando<ResumoClientes>('clientes_resumo'),
  responsaveis: () => chamarComando<Responsavel[]>('clientes_responsaveis'),
  // Resolves with the id of the client written (the new one, when registering).
  salvar: (id: number | null, cliente: ClienteEntrada) =>
    chamarComando<number>('cliente_salvar', { id, cliente }),
  definirAtivo: (id: number, ativo: boolean) =>
    chamarComando<null>('cliente_definir_ativo', { id, ativo }),
  previaImportacao: (conteudo: string) =>
    chamarComando<PreviaImportacao>('clientes_importar_previa', { conteudo }),
  importar: (conteudo: string) =>
    chamarComando<ResultadoImportacao>('clientes_importar', { conteudo }),
  consultarCnpj: (cnpj: string) => chamarComando<ConsultaCnpj>('consultar_cnpj', { cnpj }),
  consultarCep: (cep: string) => chamarComando<ConsultaCep>('consultar_cep', { cep }),
};
