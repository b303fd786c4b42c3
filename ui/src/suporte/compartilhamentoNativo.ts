// The screen sharing where the web view has no peer connection (WebKitGTK in the program's own
// window): the program runs the session itself (capture of one monitor, the peer connection, the
// offer, the status polls and the data channel) and the page only picks the monitor, steers the
// session and hears its events. The handle and the callbacks are those of the web view's session
// (compartilhamento.ts), so the client's flow is the same on both roads.
//
// The events (the channel open, the attendant's requests, the end and its reason) are collected
// with suporte_tela_eventos on each `suporte-mudou` and, since that nudge can't reach every page
// (the driver's HTTP mode), once a second as well; one collection at a time.

import {
  comandosTelaNativa,
  ouvirSuporteMudou,
  type MonitorDaTela,
  type ServidorIce,
} from '../api/suporte';
import {
  iniciarCompartilhamento,
  SemTelaEscolhida,
  type MotivoDeFim,
  type Retornos,
  type SessaoCompartilhada,
} from './compartilhamento';

export const COLETA_DE_EVENTOS_MS = 1_000;

// The monitor picker was closed because the attendance ended meanwhile (the banner's "Cancelar",
// the emergency key): the start stops without a word.
export class InicioInterrompido extends Error {
  constructor() {
    super('Atendimento encerrado durante a escolha da tela.');
    this.name = 'InicioInterrompido';
  }
}

// Asks the user which monitor to share: its place in the list, or null when he cancels.
export type EscolherMonitor = (monitores: MonitorDaTela[]) => Promise<number | null>;

export type IniciarSessao = (
  iceServers: ServidorIce[],
  retornos: Retornos,
) => Promise<SessaoCompartilhada>;

const MOTIVOS: readonly MotivoDeFim[] = ['atendente', 'prazo', 'captura', 'conexao'];

function ignorar() {}

// Whether the web view offers peer connections (then it shares the screen itself).
export function temConexaoPar(): boolean {
  return typeof globalThis.RTCPeerConnection === 'function';
}

// Starts the program's own sharing: the monitor is picked (at once when there is one), then the
// program captures it and offers it. Fails with SemTelaEscolhida when none is picked or none can
// be captured, or with the refusal of a command.
export async function iniciarCompartilhamentoNativo(
  iceServers: ServidorIce[],
  retornos: Retornos,
  escolher: EscolherMonitor,
  ouvirMudancas: (ouvinte: () => void) => () => void = ouvirSuporteMudou,
): Promise<SessaoCompartilhada> {
  const monitores = await comandosTelaNativa.monitores();
  if (!monitores || monitores.length === 0) throw new SemTelaEscolhida();
  const indice = monitores.length === 1 ? 0 : await escolher(monitores);
  if (indice === null || indice < 0 || indice >= monitores.length) throw new SemTelaEscolhida();
  const iniciada = await comandosTelaNativa.iniciar(iceServers, indice);
  if (!iniciada) throw new SemTelaEscolhida();

  let terminada = false;
  let coletando = false;
  let outraVez = false;

  const parar = () => {
    clearInterval(repeticao);
    pararDeOuvir();
  };

  const coletar = async () => {
    if (terminada) return;
    if (coletando) {
      outraVez = true;
      return;
    }
    coletando = true;
    try {
      do {
        outraVez = false;
        const { eventos } = await comandosTelaNativa.eventos();
        for (const evento of eventos ?? []) {
          if (terminada) break;
          if (evento.t === 'conectado') {
            retornos.aoConectar();
          } else if (evento.t === 'pedir_controle') {
            retornos.aoPedirControle();
          } else if (evento.t === 'soltar_controle') {
            retornos.aoSoltarControle();
          } else if (evento.t === 'fim') {
            terminada = true;
            parar();
            const motivo = MOTIVOS.find((m) => m === evento.motivo) ?? 'atendente';
            retornos.aoTerminar(motivo);
          }
        }
      } while (outraVez && !terminada);
    } catch {
      // The next nudge or tick tries again.
    } finally {
      coletando = false;
    }
  };

  const repeticao = setInterval(() => void coletar(), COLETA_DE_EVENTOS_MS);
  const pararDeOuvir = ouvirMudancas(() => void coletar());

  return {
    controlavel: iniciada.controlavel === true,
    avisarControle: (concedido) => {
      if (!terminada) comandosTelaNativa.controle(concedido).catch(ignorar);
    },
    conferir: () => {
      if (!terminada) comandosTelaNativa.conferir().catch(ignorar);
    },
    encerrar: () => {
      if (terminada) return;
      terminada = true;
      parar();
      comandosTelaNativa.encerrar().catch(ignorar);
    },
  };
}

// The road of this web view, chosen once: its own peer connection when it has one, else the
// program's, with the monitor picked through `escolher`.
export function escolherCaminho(escolher: EscolherMonitor): IniciarSessao {
  if (temConexaoPar()) return iniciarCompartilhamento;
  return (iceServers, retornos) => iniciarCompartilhamentoNativo(iceServers, retornos, escolher);
}
