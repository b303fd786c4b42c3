import { describe, expect, it } from 'vitest';

import { sessaoPerdida, textoDoErro } from './erros';

describe('texto do erro', () => {
  it('mostra a frase do programa como veio e o padrão para o resto', () => {
    expect(textoDoErro('Usuário ou senha incorretos.')).toBe('Usuário ou senha incorretos.');
    expect(textoDoErro(new Error('x'))).toBe('Não foi possível concluir. Tente de novo.');
    expect(textoDoErro(undefined, 'Não foi possível entrar.')).toBe('Não foi possível entrar.');
    expect(textoDoErro('', 'padrão')).toBe('');
  });
});

describe('sessão perdida', () => {
  it.each([
    'Entre com seu usuário e senha.',
    'Sua sessão expirou. Entre de novo.',
    'Entre na gerência para continuar.',
    'A sessão da gerência acabou.',
    'ENTRE COM SEU USUÁRIO E SENHA.',
    'sua SESSÃO EXPIROU',
  ])('%j volta para a entrada', (frase) => {
    expect(sessaoPerdida(frase)).toBe(true);
  });

  it.each([
    'A sessão ficou indisponível. Entre de novo.',
    'Seu usuário não tem permissão para esta ação.',
    'Usuário ou senha incorretos.',
    '',
  ])('%j fica na tela', (frase) => {
    expect(sessaoPerdida(frase)).toBe(false);
  });

  it('só vale para textos', () => {
    expect(sessaoPerdida(new Error('Entre com seu usuário'))).toBe(false);
    expect(sessaoPerdida(null)).toBe(false);
  });
});
