import { beforeEach, describe, expect, it } from 'vitest';

import { acessosPadrao } from '../acessos';
import {
  clienteGravado,
  linhaCliente,
  paginaDe,
  resumoObrigacoes,
} from '../teste/exemplosDeTeste';
import { clicar, digitar, montar, porTestid, talvezPorTestid } from '../teste/montar';
import { instalarProgramaFalso } from '../teste/programaFalso';
import { Principal } from './Principal';

beforeEach(() => {
  window.history.replaceState(null, '', '/');
});

function escritorio() {
  return instalarProgramaFalso({
    obter_loja: () => ({
      nome: 'Contábil Aurora',
      razao_social: null,
      cnpj: null,
      telefone: null,
      cep: null,
    }),
    info_app: () => ({ versao: '1.0.0', demonstracao: false }),
    gestao_situacao: () => ({ nome: 'Ana Souza', perfil: 'dono', acessos: acessosPadrao('dono') }),
    instalacao_precisa_dono: () => false,
    auditoria_conferir: () => null,
    selo_situacao: () => null,
    clientes_resumo: () => ({ ativos: 1, inativos: 0, sem_responsavel: 0, por_regime: [] }),
    clientes_responsaveis: () => [],
    clientes_listar: () => paginaDe([linhaCliente(7)]),
    cliente_obter: () => clienteGravado(),
    obrigacoes_atualizar: () => ({ criadas: 0, ja_existiam: 0 }),
    obrigacoes_resumo: () => resumoObrigacoes(),
    obrigacoes_listar: () => [],
    modelos_listar: () => [],
  });
}

describe('telas da moldura', () => {
  it('o painel abre primeiro e os cartões levam às telas de clientes e obrigações', async () => {
    escritorio();
    await montar(<Principal />);
    expect(talvezPorTestid('painel-do-dia')).not.toBeNull();
    await clicar(porTestid('painel-card-ativos'));
    expect(porTestid('area-da-tela').dataset.tela).toBe('clientes');
    expect(talvezPorTestid('clientes-lista')).not.toBeNull();
    await clicar(porTestid('menu-obrigacoes'));
    expect(talvezPorTestid('agenda')).not.toBeNull();
  });

  it('clicar em Clientes na barra, de dentro de uma ficha, volta para a lista', async () => {
    window.history.replaceState(null, '', '/?tela=clientes');
    const programa = escritorio();
    await montar(<Principal />);
    await clicar(porTestid('cliente-abrir-7'));
    expect(porTestid('tela-clientes').dataset.estado).toBe('ficha');
    await clicar(porTestid('menu-clientes'));
    expect(porTestid('tela-clientes').dataset.estado).toBe('lista');
    expect(programa.de('clientes_listar')).toHaveLength(2);
  });

  it('clicar em Configurações na barra, de dentro dela, abre a tela do começo', async () => {
    window.history.replaceState(null, '', '/?tela=configuracoes');
    escritorio();
    await montar(<Principal />);
    const nome = () => porTestid('escritorio-nome') as HTMLInputElement;
    await digitar(nome(), 'Contábil Aurora Ltda');
    await clicar(porTestid('menu-configuracoes'));
    expect(nome().value).toBe('Contábil Aurora');
  });
});
