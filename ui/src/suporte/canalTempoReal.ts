// The platform's realtime socket: joins this installation's broadcast channel and turns each
// notice broadcast there ("pedido" or "mudou") into a call of the notice function, at most one
// every 3 s. Nothing in a notice is used: whoever is notified asks the program again.
//
// The channel protocol is Phoenix's over WebSocket: JSON messages {topic, event, payload, ref}.
// A dropped or refused connection is retried after 5 s, doubling up to 5 min; a reconnection
// notifies at once, since notices may have been missed meanwhile. Runs on the page's thread.

import type { AvisoTempoReal } from '../api/suporte';

// What the socket uses of a WebSocket (the tests put a fake in its place).
export interface SocketTempoReal {
  onopen: ((evento: unknown) => void) | null;
  onmessage: ((evento: { data: unknown }) => void) | null;
  onerror: ((evento: unknown) => void) | null;
  onclose: ((evento: unknown) => void) | null;
  send(texto: string): void;
  close(): void;
}

export type AbrirSocket = (url: string) => SocketTempoReal;

export const INTERVALO_BATIMENTO_MS = 25_000;
export const PRIMEIRA_ESPERA_MS = 5_000;
export const ESPERA_MAXIMA_MS = 300_000;
export const INTERVALO_AVISOS_MS = 3_000;
export const MAXIMO_CARACTERES = 4096;

const EVENTOS_DE_AVISO = new Set(['pedido', 'mudou']);

const abrirWebSocket: AbrirSocket = (url) => new WebSocket(url) as unknown as SocketTempoReal;

function objeto(valor: unknown): Record<string, unknown> | null {
  return valor !== null && typeof valor === 'object' && !Array.isArray(valor)
    ? (valor as Record<string, unknown>)
    : null;
}

function caracteres(texto: string): number {
  // Code units overcount only beyond the basic plane; count characters only when it matters.
  return texto.length <= MAXIMO_CARACTERES ? texto.length : Array.from(texto).length;
}

// True when the message received is a notice broadcast on `topico`.
export function ehAviso(dados: unknown, topico: string): boolean {
  if (typeof dados !== 'string' || caracteres(dados) > MAXIMO_CARACTERES) return false;
  let lido: unknown;
  try {
    lido = JSON.parse(dados);
  } catch {
    return false;
  }
  const mensagem = objeto(lido);
  if (!mensagem || mensagem.topic !== topico || mensagem.event !== 'broadcast') return false;
  const evento = objeto(mensagem.payload)?.event;
  return typeof evento === 'string' && EVENTOS_DE_AVISO.has(evento);
}

// Connects at once to `aviso`; `avisar` is called for each (throttled) notice. Returns the
// function that stops the socket for good.
export function canalTempoReal(
  aviso: AvisoTempoReal,
  avisar: () => void,
  abrir: AbrirSocket = abrirWebSocket,
): () => void {
  const topico = 'realtime:' + aviso.canal;
  let parado = false;
  let socket: SocketTempoReal | null = null;
  let aberturas = 0;
  let ref = 0;
  let espera = PRIMEIRA_ESPERA_MS;
  let batimento: ReturnType<typeof setInterval> | null = null;
  let religar: ReturnType<typeof setTimeout> | null = null;
  let avisoAdiado: ReturnType<typeof setTimeout> | null = null;
  let ultimoAviso: number | null = null;

  function enviar(alvo: SocketTempoReal, topic: string, event: string, payload: unknown) {
    ref += 1;
    try {
      alvo.send(JSON.stringify({ topic, event, payload, ref: String(ref) }));
    } catch {
      // The socket is closing: its close event will reconnect.
    }
  }

  function pararBatimento() {
    if (batimento !== null) clearInterval(batimento);
    batimento = null;
  }

  function notificar() {
    if (parado || avisoAdiado !== null) return;
    const agora = Date.now();
    if (ultimoAviso === null || agora - ultimoAviso >= INTERVALO_AVISOS_MS) {
      ultimoAviso = agora;
      avisar();
      return;
    }
    const momento = ultimoAviso + INTERVALO_AVISOS_MS;
    avisoAdiado = setTimeout(() => {
      avisoAdiado = null;
      ultimoAviso = momento;
      if (!parado) avisar();
    }, momento - agora);
  }

  function agendarReligacao() {
    if (parado) return;
    if (religar !== null) clearTimeout(religar);
    religar = setTimeout(() => {
      religar = null;
      conectar();
    }, espera);
    espera = Math.min(espera * 2, ESPERA_MAXIMA_MS);
  }

  function conectar() {
    if (parado) return;
    let novo: SocketTempoReal;
    try {
      novo = abrir(aviso.url);
    } catch {
      agendarReligacao();
      return;
    }
    socket = novo;
    novo.onopen = () => {
      if (socket !== novo) return;
      espera = PRIMEIRA_ESPERA_MS;
      aberturas += 1;
      enviar(novo, topico, 'phx_join', {
        config: {
          broadcast: { ack: false, self: false },
          presence: { key: '' },
          postgres_changes: [],
        },
      });
      pararBatimento();
      batimento = setInterval(
        () => enviar(novo, 'phoenix', 'heartbeat', {}),
        INTERVALO_BATIMENTO_MS,
      );
      if (aberturas > 1) notificar();
    };
    novo.onmessage = (evento) => {
      if (socket === novo && ehAviso(evento.data, topico)) notificar();
    };
    novo.onerror = () => undefined;
    novo.onclose = () => {
      if (socket !== novo) return;
      pararBatimento();
      socket = null;
      agendarReligacao();
    };
  }

  conectar();

  return () => {
    if (parado) return;
    parado = true;
    pararBatimento();
    if (religar !== null) clearTimeout(religar);
    if (avisoAdiado !== null) clearTimeout(avisoAdiado);
    religar = avisoAdiado = null;
    const ultimo = socket;
    socket = null;
    if (ultimo) {
      ultimo.onopen = ultimo.onmessage = ultimo.onerror = ultimo.onclose = null;
      try {
        ultimo.close();
      } catch {
        // Already closed.
      }
    }
  };
}
