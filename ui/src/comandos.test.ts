import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { chamarComando, dentroDoPrograma, tokenDeAcesso } from './comandos';

type Mensagem = { comando: string; args: Record<string, unknown> };

// Põe na janela um manipulador "quorvel" falso, como o WebKit faz dentro do programa.
function instalarPrograma(responder: (mensagem: Mensagem) => unknown) {
  const postMessage = vi.fn(async (mensagem: Mensagem) => responder(mensagem));
  window.webkit = { messageHandlers: { quorvel: { postMessage } } };
  return postMessage;
}

function respostaHttp(status: number, corpo: unknown): Response {
  return new Response(JSON.stringify(corpo), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

beforeEach(() => {
  delete window.webkit;
  window.sessionStorage.clear();
  window.history.replaceState(null, '', '/');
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

describe('fora do programa (HTTP)', () => {
  it('guarda o token do fragmento, tira-o do endereço e o manda no cabeçalho', async () => {
    window.history.replaceState(null, '', '/?tela=clientes#token=abc123');
    const fetch = vi.fn(async () => respostaHttp(200, { ok: { nome: 'Escritório' } }));
    vi.stubGlobal('fetch', fetch);

    await expect(chamarComando('obter_loja', { x: 1 })).resolves.toEqual({ nome: 'Escritório' });
    expect(window.location.hash).toBe('');
    expect(window.location.search).toBe('?tela=clientes');
    expect(window.sessionStorage.getItem('quorvel.token')).toBe('abc123');

    const [url, pedido] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/comando');
    expect(pedido.method).toBe('POST');
    const cabecalhos = pedido.headers as Record<string, string>;
    expect(cabecalhos['X-Quorvel-Token']).toBe('abc123');
    expect(cabecalhos['X-Quorvel-Janela']).toBe('main');
    expect(JSON.parse(pedido.body as string)).toEqual({ comando: 'obter_loja', args: { x: 1 } });

    // Later calls (and a reload of the tab) find it in the session.
    await chamarComando('info_app');
    const segundo = fetch.mock.calls[1] as unknown as [string, RequestInit];
    expect((segundo[1].headers as Record<string, string>)['X-Quorvel-Token']).toBe('abc123');
    expect(tokenDeAcesso()).toBe('abc123');
  });

  it('a faixa de suporte se identifica pelo parâmetro janela', async () => {
    window.history.replaceState(null, '', '/?janela=suporte-faixa');
    const fetch = vi.fn(async () => respostaHttp(200, { ok: null }));
    vi.stubGlobal('fetch', fetch);
    await chamarComando('suporte_situacao');
    const [, pedido] = fetch.mock.calls[0] as unknown as [string, RequestInit];
    expect((pedido.headers as Record<string, string>)['X-Quorvel-Janela']).toBe('suporte-faixa');
  });

  it('rejeita com a frase da recusa', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => respostaHttp(200, { erro: 'Entre com seu usuário e senha.' })),
    );
    await expect(chamarComando('clientes_listar')).rejects.toBe('Entre com seu usuário e senha.');
  });

  it('token recusado ou rede fora do ar rejeitam com Error', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => respostaHttp(401, { erro: 'token' })));
    expect(await chamarComando('info_app').catch((e: unknown) => e)).toBeInstanceOf(Error);
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        throw new TypeError('Failed to fetch');
      }),
    );
    expect(await chamarComando('info_app').catch((e: unknown) => e)).toBeInstanceOf(Error);
  });
});
