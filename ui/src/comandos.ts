// The bridge between the interface and the program: each program operation is called by name,
// with a JSON object of arguments, and answers with a value or a sentence in Portuguese.
//
// The bridge is the "quorvel" message handler the program puts on the page:
//   window.webkit.messageHandlers.quorvel.postMessage({ comando, args })
// returns a promise of the envelope { ok: valor } or { erro: "frase" } (the object, or its JSON
// text). In the program's window WebKit puts it there; in the test driver's HTTP mode, a script
// the driver puts on the page, of the same shape. Without it (a plain browser) no program stands
// behind the page and every call fails.
//
// A refusal by the program rejects the promise with the sentence (a string); any other failure
// (bridge missing, unreadable reply, call refused by the transport) rejects with an Error, and
// the screen shows its default text.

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

// True when the page has the program's bridge (in its window or in the test driver).
export function dentroDoPrograma(): boolean {
  return manipulador() !== undefined;
}

// Opens the reply's { ok } / { erro } envelope.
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

// Calls the program's operation `nome`; resolves with the value or rejects with the refusal's sentence.
export async function chamarComando<T = unknown>(nome: string, args: Argumentos = {}): Promise<T> {
  const ponte = manipulador();
  if (!ponte) throw new Error('Esta página não está dentro do programa.');
  return lerResposta(await ponte.postMessage({ comando: nome, args })) as T;
}
