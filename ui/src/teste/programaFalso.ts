// A fake program for tests: takes the place of WebKit's bridge, records each call and answers by
// each command's script. A script returns the value, throws the refusal's sentence (a string) or
// returns a promise the test resolves when it wants.

import { vi } from 'vitest';

export type Roteiro = (args: Record<string, unknown>) => unknown;

export interface Chamada {
  comando: string;
  args: Record<string, unknown>;
}

export interface ProgramaFalso {
  chamadas: Chamada[];
  // Only one command's calls.
  de(comando: string): Record<string, unknown>[];
  responder(comando: string, roteiro: Roteiro): void;
}

// A promise the test resolves or rejects from outside.
export function adiada<T = unknown>() {
  let resolver!: (valor: T) => void;
  let rejeitar!: (motivo: unknown) => void;
  const promessa = new Promise<T>((ok, falha) => {
    resolver = ok;
    rejeitar = falha;
  });
  return { promessa, resolver, rejeitar };
}

export function instalarProgramaFalso(roteiros: Record<string, Roteiro> = {}): ProgramaFalso {
  const mapa = new Map(Object.entries(roteiros));
  const chamadas: Chamada[] = [];
  const postMessage = vi.fn(async (mensagem: Chamada) => {
    chamadas.push({ comando: mensagem.comando, args: mensagem.args });
    const roteiro = mapa.get(mensagem.comando);
    if (!roteiro) {
      if (mensagem.comando.startsWith('plugin:')) return { ok: null };
      return { erro: 'Comando ainda não disponível nesta versão.' };
    }
    try {
      return { ok: (await roteiro(mensagem.args)) ?? null };
    } catch (recusa) {
      if (typeof recusa === 'string') return { erro: recusa };
      throw recusa;
    }
  });
  window.webkit = { messageHandlers: { quorvel: { postMessage } } };
  return {
    chamadas,
    de: (comando) => chamadas.filter((c) => c.comando === comando).map((c) => c.args),
    responder: (comando, roteiro) => mapa.set(comando, roteiro),
  };
}

// The script of a command refused because the session expired, as the program answers it.
export function sessaoExpiradaEm(comando: string): Record<string, Roteiro> {
  return {
    [comando]: () => {
      throw 'Sua sessão expirou. Entre de novo.';
    },
  };
}

export function removerProgramaFalso(): void {
  delete window.webkit;
}
