import { describe, expect, it } from 'vitest';

import { acessosPadrao } from '../acessos';
import type { Perfil } from '../tipos';
import {
  acessosParaGravar,
  mensagemTempoSessao,
  perfisGeridos,
  podeGerirPerfil,
  tamanhoMinimoSenha,
} from './equipe';

describe('quem cuida de quem', () => {
  it.each([
    ['dono', ['operador', 'fiscal', 'gerente', 'dono']],
    ['gerente', ['operador', 'fiscal']],
    ['fiscal', []],
    ['operador', []],
  ] as [Perfil, Perfil[]][])('%s gere %j', (perfil, geridos) => {
    expect(perfisGeridos(perfil)).toEqual(geridos);
  });

  it('o gerente não gere outro gerente nem o sócio', () => {
    expect(podeGerirPerfil('gerente', 'gerente')).toBe(false);
    expect(podeGerirPerfil('gerente', 'dono')).toBe(false);
  });

  it('a senha mínima é 4 para assistente e analista e 6 para coordenador e sócio', () => {
    expect(['operador', 'fiscal', 'gerente', 'dono'].map((p) => tamanhoMinimoSenha(p as Perfil))).toEqual(
      [4, 4, 6, 6],
    );
  });
});

describe('acessos para gravar', () => {
  it('marcar exatamente o padrão do perfil grava null, em qualquer ordem', () => {
    const padrao = acessosPadrao('fiscal');
    expect(acessosParaGravar('fiscal', [...padrao].reverse())).toBeNull();
    expect(acessosParaGravar('fiscal', padrao.filter((c) => c !== 'acessar_gerencia'))).toBeNull();
  });

  it('o sócio grava sempre null', () => {
    expect(acessosParaGravar('dono', ['ver_clientes'])).toBeNull();
  });

  it('uma marca a mais ou a menos grava a lista, sem entrar no sistema, na ordem do catálogo', () => {
    const mais = [...acessosPadrao('operador'), 'configurar_loja'];
    expect(acessosParaGravar('operador', mais)).toEqual([
      'configurar_loja',
      'ver_clientes',
      'ver_obrigacoes',
      'baixar_obrigacoes',
      'ver_tarefas',
      'criar_tarefas',
      'ver_notas',
      'ver_atendimento',
      'registrar_atendimento',
    ]);
    const menos = acessosPadrao('operador').filter((c) => c !== 'ver_clientes');
    expect(acessosParaGravar('operador', menos)).toHaveLength(7);
    expect(acessosParaGravar('operador', menos)).not.toContain('acessar_gerencia');
  });

  it('o padrão de outro perfil não é o padrão deste', () => {
    expect(acessosParaGravar('fiscal', acessosPadrao('operador'))).toHaveLength(8);
    expect(acessosParaGravar('gerente', [])).toEqual([]);
  });
});

describe('tempo de sessão', () => {
  it('diz o que mudou', () => {
    expect(mensagemTempoSessao(0)).toBe('A sessão não fecha mais sozinha.');
    expect(mensagemTempoSessao(30)).toBe('A sessão fecha depois de 30 minutos sem uso.');
    expect(mensagemTempoSessao(120)).toBe('A sessão fecha depois de 120 minutos sem uso.');
  });
});
