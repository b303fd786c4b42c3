// Ponte entre a interface e o programa: cada operação do programa é chamada pelo nome, com um
// objeto JSON de argumentos, e responde com um valor ou com uma frase em português.
//
// Dentro do programa a ponte é o manipulador de mensagens "quorvel" do WebKit:
//   window.webkit.messageHandlers.quorvel.postMessage({ comando, args })
// devolve uma promessa com o envelope { ok: valor } ou { erro: "frase" } (o objeto, ou o seu
// texto JSON). Fora do programa (testes no navegador) a mesma mensagem vai por
// POST /comando na própria origem, com o token de acesso no cabeçalho X-Quorvel-Token; o token
// chega uma vez no fragmento do endereço (#token=…) e fica guardado na sessão da aba.
//
// Uma recusa do programa rejeita a promessa com a frase (string); qualquer outra falha (ponte
// ausente, resposta ilegível, HTTP recusado) rejeita com um Error, e a tela mostra o seu texto
// padrão.

export type Argumentos = Record<string, unknown>;

interface ManipuladorDeMensagens {
  postMessage(mensagem: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ManipuladorDeMensagens | undefined> };
  }
}

const chaveDoToken = 'quorvel.token';

function manipulador(): ManipuladorDeMensagens | undefined {
  if (typeof window === 'undefined') return undefined;
  return window.webkit?.messageHandlers?.quorvel;
}

// Verdadeiro quando a página roda dentro da janela do programa.
export function dentroDoPrograma(): boolean {
  return manipulador() !== undefined;
}

// Token do modo HTTP: lido do fragmento (que então sai do endereço) ou da sessão da aba.
export function tokenDeAcesso(): string | null {
  const fragmento = window.location.hash.replace(/^#/, '');
  const token = fragmento ? new URLSearchParams(fragmento).get('token') : null;
  try {
    if (token) {
      window.sessionStorage.setItem(chaveDoToken, token);
      const { pathname, search } = window.location;
      window.history.replaceState(window.history.state, '', pathname + search);
      return token;
    }
    return window.sessionStorage.getItem(chaveDoToken);
  } catch {
    return token;
  }
}

// Janela que a página diz ser no modo HTTP (dentro do programa quem diz é a janela nativa).
function janelaPeloEndereco(): string {
  const janela = new URLSearchParams(window.location.search).get('janela');
  return janela === 'suporte-faixa' ? janela : 'main';
}

// Abre o envelope { ok } / { erro } da resposta.
function lerResposta(resposta: unknown): unknown {
  let envelope = resposta;
  if (typeof envelope === 'string') {
    try {
      envelope = JSON.parse(envelope);
    } catch {
      throw new Error('Resposta ilegível do programa.');
    }
  }
  if (envelope === null || typeof envelope !== 'object' || Array.isArray(envelope)) {
    throw new Error('Resposta inesperada do programa.');
  }
  const campos = envelope as Record<string, unknown>;
  if ('erro' in campos) {
    if (typeof campos.erro === 'string') throw campos.erro;
    throw new Error('Recusa sem texto do programa.');
  }
  if ('ok' in campos) return campos.ok === undefined ? null : campos.ok;
  throw new Error('Resposta inesperada do programa.');
}

async function chamarPorHttp(nome: string, args: Argumentos): Promise<unknown> {
  const cabecalhos: Record<string, string> = {
    'Content-Type': 'application/json',
    'X-Quorvel-Janela': janelaPeloEndereco(),
  };
  const token = tokenDeAcesso();
  if (token) cabecalhos['X-Quorvel-Token'] = token;
  const resposta = await fetch('/comando', {
    method: 'POST',
    headers: cabecalhos,
    body: JSON.stringify({ comando: nome, args }),
    credentials: 'same-origin',
    cache: 'no-store',
  });
  if (!resposta.ok) throw new Error(`O programa recusou a chamada (HTTP ${resposta.status}).`);
  return resposta.json();
}

// Chama a operação `nome` do programa; resolve com o valor ou rejeita com a frase da recusa.
export async function chamarComando<T = unknown>(nome: string, args: Argumentos = {}): Promise<T> {
  const ponte = manipulador();
  const resposta = ponte
    ? await ponte.postMessage({ comando: nome, args })
    : await chamarPorHttp(nome, args);
  return lerResposta(resposta) as T;
}
