// Sample records and fake-clock helpers for the tests of the clients, obligations and dashboard
// screens.

import { act } from 'react';
import { vi } from 'vitest';

import type { Cliente, LinhaCliente, PaginaClientes } from '../api/clientes';
import type { LinhaAgenda, Modelo, ResumoObrigacoes } from '../api/obrigacoes';

export function clienteGravado(extra: Partial<Cliente> = {}): Cliente {
  return {
    id: 7,
    documento: '12345678000195',
    razao_social: 'Padaria Aurora Ltda',
    nome_fantasia: 'Padaria Aurora',
    regime: 'simples_nacional',
    anexo_simples: 1,
    cnae: '1091102',
    inscricao_estadual: null,
    inscricao_municipal: '4455',
    cep: '13015000',
    logradouro: 'Rua Barão de Jaguara',
    numero: '120',
    complemento: null,
    bairro: 'Centro',
    municipio: 'Campinas',
    uf: 'SP',
    codigo_ibge: '3509502',
    email: 'contato@aurora.com.br',
    telefone: '19998765432',
    contato: 'Márcia',
    responsavel_id: 2,
    responsavel: 'Gil Ramos',
    inicio_atendimento: '2021-03-01',
    observacoes: 'Entrega documentos\nsempre no dia 5.',
    ativo: true,
    criado_em: '2024-01-10T12:00:00.000Z',
    atualizado_em: '2025-02-03T14:30:00.000Z',
    ...extra,
  };
}

export function linhaCliente(id: number, extra: Partial<LinhaCliente> = {}): LinhaCliente {
  return {
    id,
    documento: '12345678000195',
    razao_social: `Cliente ${id}`,
    nome_fantasia: null,
    regime: 'lucro_presumido',
    anexo_simples: null,
    municipio: 'Campinas',
    uf: 'SP',
    responsavel: 'Gil Ramos',
    ativo: true,
    ...extra,
  };
}

export function paginaDe(
  linhas: LinhaCliente[],
  total = linhas.length,
  pagina = 0,
): PaginaClientes {
  return { linhas, total, pagina, por_pagina: 50 };
}

export function linhaAgenda(id: number, extra: Partial<LinhaAgenda> = {}): LinhaAgenda {
  return {
    id,
    cliente_id: 7,
    cliente: 'Padaria Aurora Ltda',
    documento: '12345678000195',
    modelo_id: 3,
    obrigacao: 'DAS (Simples Nacional)',
    esfera: 'federal',
    competencia: '2025-02',
    vencimento: '2025-03-20',
    responsavel_id: 2,
    responsavel: 'Gil Ramos',
    situacao: 'pendente',
    entregue_em: null,
    baixado_por: null,
    protocolo: null,
    observacao: null,
    atrasada: false,
    ...extra,
  };
}

export function resumoObrigacoes(extra: Partial<ResumoObrigacoes> = {}): ResumoObrigacoes {
  return {
    hoje: '2025-03-18',
    atrasadas: 3,
    vencem_hoje: 1,
    proximos_7_dias: 4,
    entregues_no_mes: 9,
    minhas_atrasadas: 2,
    sem_responsavel: 0,
    ...extra,
  };
}

export function modelo(id: number, extra: Partial<Modelo> = {}): Modelo {
  return {
    id,
    codigo: 'das',
    nome: 'DAS (Simples Nacional)',
    ativo: true,
    padrao: true,
    descricao_regra: 'Dia 20 do mês seguinte, antecipa se não for dia útil',
    base_legal: 'LC 123/2006, art. 21',
    esfera: 'federal',
    periodicidade: 'mensal',
    mes_referencia: null,
    regra: { tipo: 'dia', dia: 20 },
    meses_depois: 1,
    ajuste: 'antecipa',
    regimes: ['simples_nacional', 'simples_hibrido'],
    dias_alerta: 5,
    ufs: [],
    ...extra,
  };
}

// Types into a controlled field without waiting on any clock (for when the clock is fake).
export async function digitarJa(campo: HTMLElement, valor: string): Promise<void> {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
  await act(async () => {
    setter.call(campo, valor);
    campo.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

// Advances the fake clock and lets pending promises run.
export async function passarTempo(ms: number): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
