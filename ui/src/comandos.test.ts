import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { chamarComando, dentroDoPrograma } from './comandos';

type Mensagem = { comando: string; args: Record<string, unknown> };

// Puts a fake "quorvel" handler on the window, as WebKit does inside the program.
function instalarPrograma(responder: (mensagem: Mensagem) => unknown) {
  const postMessage = vi.fn(async (mensagem: Mensagem) => responder(mensagem));
  window.webkit = { messageHandlers: { quorvel: { postMessage } } };
  return postMessage;
}

beforeEach(() => {
  delete window.webkit;
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('dentro do programa', () => {
  it('é reconhecido pelo manipulador de mensagens', () => {
    expect(dentroDoPrograma()).toBe(false);
    window.webkit = { messageHandlers: {} };
    expect(dentroDoPrograma()).toBe(false);
    instalarPrograma(() => ({ ok: null }));
    expect(dentroDoPrograma()).toBe(true);
  });

  it('manda o nome e os argumentos e devolve o valor', async () => {
    const postMessage = instalarPrograma(() => ({ ok: { versao: '1.0.0', demonstracao: false } }));
    await expect(chamarComando('info_app')).resolves.toEqual({
      versao: '1.0.0',
      demonstracao: false,
    });
    await chamarComando('gestao_entrar', { login: 'ana', senha: 'segredo' });
    expect(postMessage.mock.calls.map(([m]) => m)).toEqual([
      { comando: 'info_app', args: {} },
      { comando: 'gestao_entrar', args: { login: 'ana', senha: 'segredo' } },
    ]);
  });

  it('aceita o envelope em texto JSON e o valor nulo', async () => {
    instalarPrograma((m) => (m.comando === 'obter_loja' ? '{"ok":null}' : '{"ok":[1,2]}'));
    await expect(chamarComando('obter_loja')).resolves.toBeNull();
    await expect(chamarComando('clientes_listar')).resolves.toEqual([1, 2]);
  });

  it('rejeita com a frase da recusa, sem mudar nada nela', async () => {
    instalarPrograma(() => ({ erro: 'Sua sessão expirou. Entre de novo.' }));
    await expect(chamarComando('clientes_listar')).rejects.toBe(
      'Sua sessão expirou. Entre de novo.',
    );
    instalarPrograma(() => '{"erro":"Já existe cliente com este CNPJ/CPF."}');
    await expect(chamarComando('cliente_salvar')).rejects.toBe(
      'Já existe cliente com este CNPJ/CPF.',
    );
  });

  it('falha da ponte ou resposta estranha rejeita com Error, nunca com texto', async () => {
    for (const resposta of ['não é json', 42, null, [], {}, { erro: { codigo: 1 } }, '"ok"']) {
      instalarPrograma(() => resposta);
      const recusa = await chamarComando('info_app').catch((e: unknown) => e);
      expect(recusa).toBeInstanceOf(Error);
    }
    window.webkit = {
      messageHandlers: {
        quorvel: { postMessage: () => Promise.reject(new Error('canal fechado')) },
      },
    };
    const recusa = await chamarComando('info_app').catch((e: unknown) => e);
    expect(recusa).toBeInstanceOf(Error);
  });

  it('não usa a rede', async () => {
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    instalarPrograma(() => ({ ok: 1 }));
    await chamarComando('info_app');
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('fora do programa', () => {
  it('toda chamada rejeita com Error, sem tocar a rede', async () => {
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    const recusa = await chamarComando('info_app').catch((e: unknown) => e);
    expect(recusa).toBeInstanceOf(Error);
    expect(fetch).not.toHaveBeenCalled();
  });
});
