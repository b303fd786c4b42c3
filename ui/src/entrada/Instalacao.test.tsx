import { describe, expect, it, vi } from 'vitest';

import { conferirPassoSocio } from './instalacao';
import { Instalacao } from './Instalacao';
import { instalarProgramaFalso } from '../teste/programaFalso';
import { clicar, digitar, enviar, montar, porTestid, talvezPorTestid, texto } from '../teste/montar';

describe('conferências do passo do sócio', () => {
  it.each([
    ['12345', '12345', false, 'A senha do sócio precisa ter pelo menos 6 caracteres.'],
    ['12345', '99999', true, 'A senha do sócio precisa ter pelo menos 6 caracteres.'],
    ['123456', '123457', false, 'As duas senhas não são iguais.'],
    ['123456', '123456', false, 'Para continuar, leia e aceite o contrato de licença.'],
    ['123456', '123456', true, null],
    // Counts characters, not UTF-16 units.
    ['😀😀😀', '😀😀😀', true, 'A senha do sócio precisa ter pelo menos 6 caracteres.'],
  ])('senha %j, repetição %j, contrato %s', (senha, repetir, aceitou, esperado) => {
    expect(conferirPassoSocio(senha, repetir, aceitou)).toBe(esperado);
  });
});

describe('passo 1: nome do escritório', () => {
  it('confere o nome antes de chamar o programa', async () => {
    const programa = instalarProgramaFalso({ configurar_nome_loja: () => null });
    await montar(<Instalacao passo={1} aoSalvarEscritorio={vi.fn()} aoCriarSocio={vi.fn()} />);
    const campo = porTestid('instalacao-nome-escritorio');
    const dica = () => texto(campo.parentElement!.querySelector('p'));
    expect(dica()).toBe('Até 40 caracteres. Pode ser diferente da razão social.');

    await digitar(campo, 'x'.repeat(41));
    await enviar(porTestid('instalacao-continuar'));
    expect(dica()).toBe('O nome do escritório pode ter no máximo 40 caracteres.');

    await digitar(campo, '    ');
    expect(dica()).toBe('Até 40 caracteres. Pode ser diferente da razão social.');
    await enviar(porTestid('instalacao-continuar'));
    expect(dica()).toBe('Digite o nome do escritório.');
    expect(programa.de('configurar_nome_loja')).toHaveLength(0);
  });

  it('mostra a recusa do programa embaixo do campo', async () => {
    const aoSalvar = vi.fn();
    instalarProgramaFalso({
      configurar_nome_loja: () => {
        throw 'O escritório já foi configurado. Para trocar o nome, entre como sócio ou coordenador em Configurações › Escritório.';
      },
    });
    await montar(<Instalacao passo={1} aoSalvarEscritorio={aoSalvar} aoCriarSocio={vi.fn()} />);
    await digitar(porTestid('instalacao-nome-escritorio'), 'Aurora');
    await enviar(porTestid('instalacao-continuar'));
    const campo = porTestid('instalacao-nome-escritorio');
    expect(texto(campo.parentElement!.querySelector('p'))).toContain('O escritório já foi configurado.');
    expect(aoSalvar).not.toHaveBeenCalled();
  });

  it('trava o botão com "Salvando…" enquanto a chamada corre', async () => {
    let responder!: (valor: unknown) => void;
    instalarProgramaFalso({ configurar_nome_loja: () => new Promise((ok) => (responder = ok)) });
    const aoSalvar = vi.fn();
    await montar(<Instalacao passo={1} aoSalvarEscritorio={aoSalvar} aoCriarSocio={vi.fn()} />);
    await digitar(porTestid('instalacao-nome-escritorio'), 'Aurora');
    await enviar(porTestid('instalacao-continuar'));
    const botao = porTestid('instalacao-continuar') as HTMLButtonElement;
    expect(botao.disabled).toBe(true);
    expect(texto(botao)).toBe('Salvando…');
    responder({ nome: 'Aurora', razao_social: null, cnpj: null, telefone: null, cep: null });
    await clicar(document.body);
    expect(aoSalvar).toHaveBeenCalledWith(expect.objectContaining({ nome: 'Aurora' }));
  });
});

describe('passo 2: usuário do sócio', () => {
  async function preencher(senha: string, repetir: string) {
    await digitar(porTestid('instalacao-nome-socio'), 'Beatriz');
    await digitar(porTestid('instalacao-login'), 'bia');
    await digitar(porTestid('instalacao-senha'), senha);
    await digitar(porTestid('instalacao-repetir'), repetir);
  }

  it('a senha curta vem antes do contrato, e o contrato antes da chamada', async () => {
    const programa = instalarProgramaFalso({ instalacao_criar_dono: () => null });
    await montar(<Instalacao passo={2} aoSalvarEscritorio={vi.fn()} aoCriarSocio={vi.fn()} />);
    await preencher('12345', '12345');
    await enviar(porTestid('instalacao-criar'));
    expect(texto(porTestid('instalacao-erro'))).toBe(
      'A senha do sócio precisa ter pelo menos 6 caracteres.',
    );
    await preencher('123456', '123456');
    expect(talvezPorTestid('instalacao-erro')).toBeNull();
    await enviar(porTestid('instalacao-criar'));
    expect(texto(porTestid('instalacao-erro'))).toBe(
      'Para continuar, leia e aceite o contrato de licença.',
    );
    expect(programa.de('instalacao_criar_dono')).toHaveLength(0);
  });

  it('mostra a recusa do programa, ou o texto padrão quando não é frase', async () => {
    const programa = instalarProgramaFalso({
      instalacao_criar_dono: () => {
        throw 'Usuário: use de 1 a 40 letras ou números, sem espaços.';
      },
    });
    await montar(<Instalacao passo={2} aoSalvarEscritorio={vi.fn()} aoCriarSocio={vi.fn()} />);
    await preencher('segredo', 'segredo');
    await clicar(porTestid('instalacao-contrato'));
    await enviar(porTestid('instalacao-criar'));
    expect(texto(porTestid('instalacao-erro'))).toBe(
      'Usuário: use de 1 a 40 letras ou números, sem espaços.',
    );
    programa.responder('instalacao_criar_dono', () => {
      throw new Error('perdida');
    });
    await enviar(porTestid('instalacao-criar'));
    expect(texto(porTestid('instalacao-erro'))).toBe('Não foi possível criar o usuário.');
  });

  it('o contrato abre num diálogo e fecha', async () => {
    instalarProgramaFalso();
    await montar(<Instalacao passo={2} aoSalvarEscritorio={vi.fn()} aoCriarSocio={vi.fn()} />);
    await clicar(porTestid('instalacao-ler-contrato'));
    const contrato = porTestid('contrato');
    expect(contrato.getAttribute('role')).toBe('dialog');
    expect(texto(contrato)).toContain('Versão 1.2');
    await clicar([...contrato.querySelectorAll('button')].find((b) => texto(b) === 'Fechar')!);
    expect(talvezPorTestid('contrato')).toBeNull();
  });
});
