import { describe, expect, it, vi } from 'vitest';

import {
  acessosPadrao,
  acessosResolvidos,
  entradasVisiveis,
  gruposDeAcesso,
  lerTela,
  recursosLiberados,
  telaMostrada,
  temAcesso,
  todosOsAcessos,
} from './acessos';
import type { Perfil } from './tipos';

// The bar as the person sees it: group titles come before the group's first entry.
function barra(acessos: readonly string[] | null | undefined, recursos = recursosLiberados) {
  const linhas: string[] = [];
  let grupo: string | null = null;
  for (const entrada of entradasVisiveis(acessos, recursos)) {
    if (entrada.grupo && entrada.grupo !== grupo) linhas.push(`# ${entrada.grupo}`);
    grupo = entrada.grupo;
    linhas.push(entrada.rotulo);
  }
  return linhas;
}

const basicas = ['Painel do dia', 'Clientes', 'Obrigações', 'Tarefas'];

describe('catálogo e perfis', () => {
  it('tem 23 permissões em 7 grupos, mais entrar no sistema no fim', () => {
    expect(gruposDeAcesso).toHaveLength(7);
    expect(todosOsAcessos).toHaveLength(24);
    expect(new Set(todosOsAcessos).size).toBe(24);
    expect(todosOsAcessos[0]).toBe('configurar_loja');
    expect(todosOsAcessos[23]).toBe('acessar_gerencia');
  });

  it.each([
    ['operador', 9],
    ['fiscal', 16],
    ['gerente', 24],
    ['dono', 24],
  ] as [Perfil, number][])('%s tem %i códigos por padrão', (perfil, quantos) => {
    const padrao = acessosPadrao(perfil);
    expect(padrao).toHaveLength(quantos);
    expect(padrao).toContain('acessar_gerencia');
    // In the interface's order.
    expect(padrao).toEqual(todosOsAcessos.filter((c) => padrao.includes(c)));
  });

  it('o analista ganha as sete do assistente para cima, e não as de gestão', () => {
    const extra = acessosPadrao('fiscal').filter((c) => !acessosPadrao('operador').includes(c));
    expect(extra.sort()).toEqual(
      [
        'cadastrar_clientes',
        'gerar_obrigacoes',
        'simular_reforma',
        'importar_notas',
        'conferir_notas',
        'gerenciar_tarefas',
        'capturar_notas',
      ].sort(),
    );
    expect(acessosPadrao('fiscal')).not.toContain('ver_honorarios');
  });
});

describe('acessos resolvidos', () => {
  it('uma lista própria vale mais entrar no sistema, na ordem do catálogo', () => {
    expect(acessosResolvidos('operador', ['configurar_loja'])).toEqual([
      'configurar_loja',
      'acessar_gerencia',
    ]);
    expect(acessosResolvidos('fiscal', ['ver_notas', 'ver_clientes', 'acessar_gerencia'])).toEqual(
      ['ver_clientes', 'ver_notas', 'acessar_gerencia'],
    );
    expect(acessosResolvidos('gerente', [])).toEqual(['acessar_gerencia']);
  });

  it('o sócio tem tudo, qualquer que seja a lista; sem lista vale o padrão', () => {
    expect(acessosResolvidos('dono', ['ver_clientes'])).toEqual([...todosOsAcessos]);
    expect(acessosResolvidos('fiscal', null)).toEqual(acessosPadrao('fiscal'));
  });

  it('temAcesso usa a lista da sessão ou, sem ela, o padrão do perfil', () => {
    expect(temAcesso({ nome: 'A', perfil: 'operador', acessos: ['configurar_loja'] }, 'configurar_loja')).toBe(true);
    expect(temAcesso({ nome: 'A', perfil: 'gerente', acessos: ['ver_clientes'] }, 'configurar_loja')).toBe(false);
    expect(temAcesso({ nome: 'A', perfil: 'gerente' }, 'configurar_loja')).toBe(true);
    expect(temAcesso({ nome: 'A', perfil: 'fiscal', acessos: null }, 'configurar_loja')).toBe(false);
  });
});

describe('barra lateral por perfil', () => {
  it('o assistente vê o básico, Rotina sem honorários e Configurações', () => {
    expect(barra(acessosResolvidos('operador'))).toEqual([
      ...basicas,
      '# Rotina',
      'Notas fiscais',
      'Documentos e mensagens',
      '# Escritório',
      'Configurações',
    ]);
  });

  it('o analista vê também o Simulador, sem a conferência desligada', () => {
    expect(barra(acessosResolvidos('fiscal'))).toEqual([
      ...basicas,
      '# Reforma tributária',
      'Simulador',
      '# Rotina',
      'Notas fiscais',
      'Documentos e mensagens',
      '# Escritório',
      'Configurações',
    ]);
  });

  it.each(['gerente', 'dono'] as Perfil[])('%s vê também os Honorários', (perfil) => {
    expect(barra(acessosResolvidos(perfil))).toEqual([
      ...basicas,
      '# Reforma tributária',
      'Simulador',
      '# Rotina',
      'Notas fiscais',
      'Documentos e mensagens',
      'Honorários',
      '# Escritório',
      'Configurações',
    ]);
  });

  it('um coordenador sem ver_honorarios não vê Honorários; o sócio sempre vê', () => {
    const lista = acessosPadrao('gerente').filter((c) => c !== 'ver_honorarios');
    expect(barra(acessosResolvidos('gerente', lista))).not.toContain('Honorários');
    expect(barra(acessosResolvidos('dono', ['ver_clientes']))).toContain('Honorários');
  });

  it('sem lista na sessão todas as entradas aparecem, menos as desligadas', () => {
    expect(barra(undefined)).toHaveLength(12);
    expect(barra(undefined)).not.toContain('Conferência de notas');
  });

  it('com a conferência ligada, ela aparece sob Reforma tributária', () => {
    const ligada = { ...recursosLiberados, conferenciaIbsCbs: true };
    expect(barra(acessosResolvidos('fiscal'), ligada).slice(4, 7)).toEqual([
      '# Reforma tributária',
      'Simulador',
      'Conferência de notas',
    ]);
  });

  it('as três chaves desta versão estão desligadas', () => {
    expect(recursosLiberados).toEqual({
      capturaNaReceita: false,
      conferenciaIbsCbs: false,
      redeComEstacoes: false,
    });
  });

  it('a marca da página dos testes de navegador liga as três', async () => {
    const pagina = globalThis as { __quorvel_recursos_liberados?: unknown };
    vi.resetModules();
    pagina.__quorvel_recursos_liberados = true;
    try {
      const { recursosLiberados: ligados } = await import('./acessos');
      expect(ligados).toEqual({
        capturaNaReceita: true,
        conferenciaIbsCbs: true,
        redeComEstacoes: true,
      });
    } finally {
      delete pagina.__quorvel_recursos_liberados;
      vi.resetModules();
    }
  });
});

describe('tela mostrada', () => {
  it('a tela pedida sem permissão dá lugar à primeira permitida', () => {
    expect(telaMostrada('honorarios', acessosResolvidos('fiscal'))).toBe('painel');
    expect(telaMostrada('clientes', acessosResolvidos('fiscal'))).toBe('clientes');
    expect(telaMostrada('clientes', ['acessar_gerencia'])).toBe('painel');
  });

  it('a chave do endereço vale mesmo com a entrada escondida pela chave de liberação', () => {
    expect(telaMostrada('conferencia', acessosResolvidos('operador'))).toBe('conferencia');
  });

  it('lê só chaves conhecidas do endereço', () => {
    expect(lerTela('honorarios')).toBe('honorarios');
    expect(lerTela('admin')).toBeNull();
    expect(lerTela(null)).toBeNull();
  });
});
