// The screen-sharing session: captures what the user picks in the web view's picker, sends it to
// the attendant over a peer connection (video one way only) and keeps the data channel
// `kx-suporte` for the small control conversation. There is no signalling server of our own: the
// offer goes out with suporte_oferta and the attendant's answer comes back through the
// suporte_estado polls, which also keep the session confirmed at the program.
//
// A session is used once. Everything runs on the page's thread; every handler checks the ended
// flag first, so late events of a closed connection change nothing.

import { comandosSuporte, type ServidorIce } from '../api/suporte';

export type MotivoDeFim = 'atendente' | 'prazo' | 'captura' | 'conexao';

// The start failed because no screen was chosen (picker closed or capture refused, or the web
// view can't capture or connect at all).
export class SemTelaEscolhida extends Error {
  constructor() {
    super('Nenhuma tela escolhida.');
    this.name = 'SemTelaEscolhida';
  }
}

export interface Retornos {
  aoConectar: () => void;
  aoPedirControle: () => void;
  aoSoltarControle: () => void;
  aoTerminar: (motivo: MotivoDeFim) => void;
}

export interface SessaoCompartilhada {
  controlavel: boolean;
  // Tells the attendant whether mouse and keyboard are his.
  avisarControle: (concedido: boolean) => void;
  // Polls the session's status now.
  conferir: () => void;
  // Ends the sharing; the attendant hears {"t":"fim"}.
  encerrar: () => void;
}

// What the session uses of the web view (the tests put fakes in its place).
export interface FaixaCapturada {
  readonly kind: string;
  readonly label: string;
  getSettings(): { width?: number; height?: number; displaySurface?: string };
  stop(): void;
  onended: ((evento: unknown) => void) | null;
}

export interface FluxoCapturado {
  getVideoTracks(): FaixaCapturada[];
  getTracks(): FaixaCapturada[];
}

export interface CanalDeDados {
  readonly readyState: string;
  send(texto: string): void;
  onopen: ((evento: unknown) => void) | null;
  onmessage: ((evento: { data: unknown }) => void) | null;
  onclose: ((evento: unknown) => void) | null;
}

export interface ConexaoPar {
  readonly localDescription: { sdp: string } | null;
  readonly remoteDescription: unknown;
  readonly iceGatheringState: string;
  readonly connectionState: string;
  onicegatheringstatechange: ((evento: unknown) => void) | null;
  onconnectionstatechange: ((evento: unknown) => void) | null;
  createDataChannel(rotulo: string, opcoes: { ordered: boolean }): CanalDeDados;
  addTransceiver(
    faixa: FaixaCapturada,
    opcoes: { direction: 'sendonly'; streams: FluxoCapturado[] },
  ): unknown;
  createOffer(): Promise<{ type: string; sdp?: string }>;
  setLocalDescription(descricao: { type: string; sdp?: string }): Promise<void>;
  setRemoteDescription(descricao: { type: 'answer'; sdp: string }): Promise<void>;
  close(): void;
}

export interface Meios {
  capturarTela: (pedido: unknown) => Promise<FluxoCapturado>;
  criarConexao: (configuracao: { iceServers: ServidorIce[] }) => ConexaoPar;
}

export const QUADROS_POR_SEGUNDO = 15;
export const CONSULTA_RAPIDA_MS = 1_500;
export const CONSULTA_LENTA_MS = 10_000;
export const ESPERA_CANDIDATOS_MS = 10_000;
export const TOLERANCIA_DESCONEXAO_MS = 12_000;
export const ATRASO_FECHAR_CONEXAO_MS = 250;
export const ATRASO_DESPEDIDA_MS = 1_500;
export const MAXIMO_BYTES_MENSAGEM = 512;
export const ROTULO_CANAL = 'kx-suporte';

// What the web view is asked to capture: 15 frames a second, the cursor always drawn, no sound.
export const PEDIDO_CAPTURA = {
  video: { frameRate: QUADROS_POR_SEGUNDO, cursor: 'always' },
  audio: false,
};

const meiosDoNavegador: Meios = {
  capturarTela: (pedido) => {
    const dispositivos = navigator.mediaDevices;
    if (!dispositivos?.getDisplayMedia) {
      return Promise.reject(new Error('Captura de tela indisponível.'));
    }
    return dispositivos.getDisplayMedia(
      pedido as DisplayMediaStreamOptions,
    ) as unknown as Promise<FluxoCapturado>;
  },
  criarConexao: (configuracao) =>
    new RTCPeerConnection(configuracao as RTCConfiguration) as unknown as ConexaoPar,
};

// A data-channel message of the attendant, by what it asks.
export type MensagemDoAtendente =
  | { tipo: 'entrada'; texto: string }
  | { tipo: 'pedir_controle' }
  | { tipo: 'soltar_controle' }
  | { tipo: 'fim' };

const ENTRADAS = new Set(['mouse', 'roda', 'tecla']);
const SOZINHAS = new Set(['pedir_controle', 'soltar_controle', 'fim']);

// Classifies what the attendant sent; null for anything to ignore.
export function classificarMensagem(dados: unknown): MensagemDoAtendente | null {
  if (typeof dados !== 'string') return null;
  if (new TextEncoder().encode(dados).length > MAXIMO_BYTES_MENSAGEM) return null;
  let lido: unknown;
  try {
    lido = JSON.parse(dados);
  } catch {
    return null;
  }
  if (lido === null || typeof lido !== 'object' || Array.isArray(lido)) return null;
  const mensagem = lido as Record<string, unknown>;
  const t = mensagem.t;
  if (typeof t !== 'string') return null;
  if (ENTRADAS.has(t)) return { tipo: 'entrada', texto: dados };
  if (SOZINHAS.has(t) && Object.keys(mensagem).length === 1) {
    return { tipo: t as 'pedir_controle' | 'soltar_controle' | 'fim' };
  }
  return null;
}

function dimensao(valor: number | undefined): number {
  return typeof valor === 'number' && Number.isFinite(valor) && valor > 0 ? Math.round(valor) : 0;
}

// Waits until the local candidates are all gathered, or `limite` ms at most.
function esperarCandidatos(conexao: ConexaoPar, limite: number): Promise<void> {
  if (conexao.iceGatheringState === 'complete') return Promise.resolve();
  return new Promise((pronto) => {
    const prazo = setTimeout(terminar, limite);
    function terminar() {
      clearTimeout(prazo);
      conexao.onicegatheringstatechange = null;
      pronto();
    }
    conexao.onicegatheringstatechange = () => {
      if (conexao.iceGatheringState === 'complete') terminar();
    };
  });
}

// Starts sharing with the relay servers `iceServers`; resolves with the session's handle, or
// rejects with SemTelaEscolhida or the refusal of a command.
export async function iniciarCompartilhamento(
  iceServers: ServidorIce[],
  retornos: Retornos,
  meios: Meios = meiosDoNavegador,
): Promise<SessaoCompartilhada> {
  let captura: FluxoCapturado;
  try {
    captura = await meios.capturarTela(PEDIDO_CAPTURA);
  } catch {
    throw new SemTelaEscolhida();
  }

  let terminada = false;
  let encerrando = false;
  let conexao: ConexaoPar | null = null;
  let canal: CanalDeDados | null = null;
  let consulta: ReturnType<typeof setTimeout> | null = null;
  let desconexao: ReturnType<typeof setTimeout> | null = null;
  let consultando = false;
  let respostaAplicada = false;
  let controlavel = false;

  const pararCaptura = () => {
    for (const faixa of captura.getTracks()) {
      try {
        faixa.stop();
      } catch {
        // Already stopped.
      }
    }
  };

  const desmontar = () => {
    terminada = true;
    if (consulta !== null) clearTimeout(consulta);
    if (desconexao !== null) clearTimeout(desconexao);
    consulta = desconexao = null;
    pararCaptura();
    const fechar = conexao;
    if (fechar) {
      setTimeout(() => {
        try {
          fechar.close();
        } catch {
          // Already closed.
        }
      }, ATRASO_FECHAR_CONEXAO_MS);
    }
  };

  const terminar = (motivo: MotivoDeFim) => {
    if (terminada || encerrando) return;
    desmontar();
    retornos.aoTerminar(motivo);
  };

  const enviar = (mensagem: unknown) => {
    if (canal?.readyState !== 'open') return;
    try {
      canal.send(JSON.stringify(mensagem));
    } catch {
      // The channel is closing.
    }
  };

  const faixa = captura.getVideoTracks()[0];
  try {
    if (faixa) conexao = meios.criarConexao({ iceServers });
  } catch {
    // A web view without peer connections can't share either.
    desmontar();
    throw new SemTelaEscolhida();
  }
  if (!faixa || !conexao) {
    desmontar();
    throw new SemTelaEscolhida();
  }
  const par = conexao;
  const ajustes = faixa.getSettings();
  const largura = dimensao(ajustes.width);
  const altura = dimensao(ajustes.height);

  try {
    const descrita = await comandosSuporte.captura({
      superficie: typeof ajustes.displaySurface === 'string' ? ajustes.displaySurface : '',
      rotulo: faixa.label,
      largura,
      altura,
    });
    controlavel = descrita?.controlavel === true;

    const novoCanal = par.createDataChannel(ROTULO_CANAL, { ordered: true });
    canal = novoCanal;
    novoCanal.onopen = () => {
      if (terminada) return;
      enviar({ t: 'ola', largura, altura, controlavel });
      retornos.aoConectar();
    };
    par.addTransceiver(faixa, { direction: 'sendonly', streams: [captura] });

    const oferta = await par.createOffer();
    await par.setLocalDescription(oferta);
    await esperarCandidatos(par, ESPERA_CANDIDATOS_MS);
    await comandosSuporte.oferta(par.localDescription?.sdp ?? '');
  } catch (recusa) {
    desmontar();
    throw recusa;
  }

  const consultar = async () => {
    if (consultando || terminada || encerrando) return;
    consultando = true;
    try {
      const estado = await comandosSuporte.estado();
      if (terminada) return;
      if (estado.status === 'em_andamento') {
        if (!respostaAplicada && typeof estado.resposta === 'string') {
          respostaAplicada = true;
          await par.setRemoteDescription({ type: 'answer', sdp: estado.resposta });
        }
      } else if (estado.status === 'expirado') {
        terminar('prazo');
      } else if (estado.status !== 'aceito') {
        terminar('atendente');
      }
    } catch {
      // The next poll tries again; only an answer that could not be applied ends the session.
      if (respostaAplicada && !par.remoteDescription) terminar('conexao');
    } finally {
      consultando = false;
    }
  };

  const agendarConsulta = (ms: number) => {
    consulta = setTimeout(async () => {
      consulta = null;
      await consultar();
      if (terminada || encerrando) return;
      agendarConsulta(respostaAplicada ? CONSULTA_LENTA_MS : CONSULTA_RAPIDA_MS);
    }, ms);
  };

  const conversa = canal as CanalDeDados;
  conversa.onmessage = (evento) => {
    if (terminada) return;
    const mensagem = classificarMensagem(evento.data);
    if (!mensagem) return;
    if (mensagem.tipo === 'entrada') {
      comandosSuporte.entrada(mensagem.texto).catch(() => undefined);
    } else if (mensagem.tipo === 'pedir_controle') {
      retornos.aoPedirControle();
    } else if (mensagem.tipo === 'soltar_controle') {
      retornos.aoSoltarControle();
    } else {
      terminar('atendente');
    }
  };
  conversa.onclose = () => terminar('atendente');
  faixa.onended = () => terminar('captura');
  par.onconnectionstatechange = () => {
    if (terminada) return;
    if (desconexao !== null) clearTimeout(desconexao);
    desconexao = null;
    if (par.connectionState === 'failed') {
      terminar('conexao');
    } else if (par.connectionState === 'disconnected') {
      desconexao = setTimeout(() => terminar('conexao'), TOLERANCIA_DESCONEXAO_MS);
    }
  };
  agendarConsulta(CONSULTA_RAPIDA_MS);

  return {
    controlavel,
    avisarControle: (concedido) => {
      if (!terminada) enviar({ t: 'controle', concedido });
    },
    conferir: () => void consultar(),
    encerrar: () => {
      if (terminada || encerrando) return;
      encerrando = true;
      pararCaptura();
      if (consulta !== null) clearTimeout(consulta);
      consulta = null;
      setTimeout(() => {
        enviar({ t: 'fim' });
        desmontar();
      }, ATRASO_DESPEDIDA_MS);
    },
  };
}
