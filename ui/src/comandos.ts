// Ponte entre a interface e o programa: cada operação do programa é chamada pelo nome, com um
// objeto JSON de argumentos, e responde com um valor ou com uma frase em português.
//
// A ponte é o manipulador de mensagens "quorvel" que o programa põe na página:
//   window.webkit.messageHandlers.quorvel.postMessage({ comando, args })
// devolve uma promessa com o envelope { ok: valor } ou { erro: "frase" } (o objeto, ou o seu
// texto JSON). Na janela do programa quem o põe é o WebKit; no modo HTTP do driver de testes, um
// script que o driver põe na página, com a mesma forma. Sem ele (um navegador solto) não há
// programa por trás da página e toda chamada falha.
//
// Uma recusa do programa rejeita a promessa com a frase (string); qualquer outra falha (ponte
// ausente, resposta ilegível, chamada recusada pelo transporte) rejeita com um Error, e a tela
// mostra o seu texto padrão.

export type Argumentos = Record<string, unknown>;

interface ManipuladorDeMensagens {
  postMessage(mensagem: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ManipuladorDeMensagens | undefined> };
  }
}

function manipulador(): ManipuladorDeMensagens | undefined {
  if (typeof window === 'undefined') return undefined;
  return window.webkit?.messageHandlers?.quorvel;
}

// Verdadeiro quando a página tem a ponte do programa (na janela dele ou no driver de testes).
export function dentroDoPrograma(): boolean {
  return manipulador() !== undefined;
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

// Chama a operação `nome` do programa; resolve com o valor ou rejeita com a frase da recusa.
export async function chamarComando<T = unknown>(nome: string, args: Argumentos = {}): Promise<T> {
  const ponte = manipulador();
  if (!ponte) throw new Error('Esta página não está dentro do programa.');
  return lerResposta(await ponte.postMessage({ comando: nome, args })) as T;
}
