// Events between the program and the windows.
//
// The program delivers an event by calling window.__quorvel_evento(nome, carga) on the page; it
// only delivers to a window the events it asked for with "plugin:event|listen" and stops after
// "plugin:event|unlisten". A page may also emit events to every window that listens to them
// ("plugin:event|emit") or to one only ("plugin:event|emit_to").
// Outside the program there are no other windows: emitted events are delivered to the page
// itself only.
// In the test driver's HTTP mode the event operations go through the program as in the window,
// but it has no way to push events to the page: nothing reaches __quorvel_evento.

import { chamarComando, dentroDoPrograma } from './comandos';
import { ehFaixaDeSuporte, JANELA_PRINCIPAL, JANELA_SUPORTE } from './janela';

export type Ouvinte = (carga: unknown) => void;

declare global {
  interface Window {
    __quorvel_evento?: (nome: string, carga: unknown) => void;
  }
}

interface Registro {
  ouvintes: Set<Ouvinte>;
  pronto: Promise<void>;
}

const registros = new Map<string, Registro>();

// Delivers an event to this page's listeners; one listener's failure doesn't stop the others.
export function receberEvento(nome: string, carga: unknown): void {
  const registro = registros.get(nome);
  if (!registro) return;
  for (const ouvinte of [...registro.ouvintes]) {
    try {
      ouvinte(carga);
    } catch (erro) {
      console.error(`Falha ao tratar o evento ${nome}:`, erro);
    }
  }
}

if (typeof window !== 'undefined') window.__quorvel_evento = receberEvento;

// Starts listening to `nome`; resolves with the function that stops listening.
export async function ouvirEvento(nome: string, ouvinte: Ouvinte): Promise<() => void> {
  let registro = registros.get(nome);
  if (!registro) {
    const novo: Registro = { ouvintes: new Set(), pronto: Promise.resolve() };
    if (dentroDoPrograma()) {
      novo.pronto = chamarComando<void>('plugin:event|listen', { evento: nome }).then(
        () => undefined,
        (recusa: unknown) => {
          if (registros.get(nome) === novo) registros.delete(nome);
          throw recusa;
        },
      );
    }
    registros.set(nome, novo);
    registro = novo;
  }
  const ativo = registro;
  ativo.ouvintes.add(ouvinte);
  try {
    await ativo.pronto;
  } catch (recusa) {
    ativo.ouvintes.delete(ouvinte);
    throw recusa;
  }
  let ligado = true;
  return () => {
    if (!ligado) return;
    ligado = false;
    ativo.ouvintes.delete(ouvinte);
    if (ativo.ouvintes.size > 0 || registros.get(nome) !== ativo) return;
    registros.delete(nome);
    if (dentroDoPrograma()) {
      chamarComando('plugin:event|unlisten', { evento: nome }).catch(() => undefined);
    }
  };
}

// Emits `nome` to every window listening to it, this one included.
export async function emitirEvento(nome: string, carga: unknown = null): Promise<void> {
  if (dentroDoPrograma()) {
    await chamarComando('plugin:event|emit', { evento: nome, carga });
    return;
  }
  receberEvento(nome, carga);
}

// Emits `nome` only to the window labelled `janela`.
export async function emitirEventoPara(
  janela: string,
  nome: string,
  carga: unknown = null,
): Promise<void> {
  if (dentroDoPrograma()) {
    await chamarComando('plugin:event|emit_to', { janela, evento: nome, carga });
    return;
  }
  const propria = ehFaixaDeSuporte() ? JANELA_SUPORTE : JANELA_PRINCIPAL;
  if (janela === propria) receberEvento(nome, carga);
}
