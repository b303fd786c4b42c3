// Eventos entre o programa e as janelas.
//
// O programa entrega um evento chamando window.__quorvel_evento(nome, carga) na página; ele só
// entrega a uma janela os eventos que ela pediu com "plugin:event|listen" e deixa de entregar
// depois de "plugin:event|unlisten". Uma página pode também emitir eventos para todas as
// janelas que os ouvem ("plugin:event|emit") ou para uma só ("plugin:event|emit_to").
// Fora do programa não há outras janelas: os eventos emitidos são entregues só à própria
// página.
// No modo HTTP do driver de testes as operações de evento passam pelo programa como na janela,
// mas ele não tem como empurrar eventos para a página: nada chega a __quorvel_evento.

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

// Entrega um evento aos ouvintes desta página; a falha de um ouvinte não impede os outros.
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

// Passa a ouvir `nome`; resolve com a função que deixa de ouvir.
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

// Emite `nome` para todas as janelas que o ouvem, esta inclusive.
export async function emitirEvento(nome: string, carga: unknown = null): Promise<void> {
  if (dentroDoPrograma()) {
    await chamarComando('plugin:event|emit', { evento: nome, carga });
    return;
  }
  receberEvento(nome, carga);
}

// Emite `nome` só para a janela de rótulo `janela`.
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
