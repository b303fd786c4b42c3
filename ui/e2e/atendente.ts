// The attendant of a remote-support session in the browser tests: the fake platform's test routes
// (a new request, the offer and its answer, the realtime notice; testes/apoio/atendente_falso.hpp)
// and the attendant's own page, a plain page in a browser context of its own with a peer
// connection that answers the offer, receives the shared screen and talks over the data channel.
// Also what the sharing page needs in place of a screen picker, and the browser switches that
// let two pages of one machine connect and the page's socket trust the fake's certificate.

import { createHash, X509Certificate } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { request } from 'node:https';
import { connect } from 'node:tls';

import type { Browser, BrowserContext, Page } from 'playwright-core';

import { aguardar, chamadasDe, type Chamada } from './navegador.ts';
import type { ConsultaFalsa } from './programa.ts';

// Calls a test route of the fake platform over HTTPS (its own authority trusted); the JSON reply.
export async function rotaDeTeste<T>(
  plataforma: ConsultaFalsa,
  caminho: string,
  corpo?: unknown,
): Promise<T> {
  const ca = await readFile(plataforma.ca);
  const texto = corpo === undefined ? null : JSON.stringify(corpo);
  return new Promise<T>((resolver, rejeitar) => {
    const pedido = request(
      new URL(caminho, plataforma.endereco),
      {
        method: texto === null ? 'GET' : 'POST',
        ca,
        headers: texto === null ? {} : { 'Content-Type': 'application/json' },
      },
      (resposta) => {
        let recebido = '';
        resposta.setEncoding('utf8');
        resposta.on('data', (parte: string) => (recebido += parte));
        resposta.on('end', () => {
          if (resposta.statusCode !== 200) {
            rejeitar(new Error(`${caminho}: HTTP ${resposta.statusCode} ${recebido}`));
          } else {
            resolver(JSON.parse(recebido) as T);
          }
        });
      },
    );
    pedido.on('error', rejeitar);
    pedido.end(texto ?? undefined);
  });
}

// The fake attendant's request, as the page asks it, and the banner once he sees the screen.
export const PEDIDO = 'Bia da Telmaris, da Telmaris, pede para ver a sua tela';
export const VENDO = 'Bia da Telmaris, da Telmaris, está vendo esta tela';

// Waits for the page's first check of a request, made when the client starts.
export async function primeiraVerificacao(chamadas: readonly Chamada[]): Promise<void> {
  await aguardar(
    () => chamadasDe(chamadas, 'suporte_pendente').some((c) => c.respondida),
    'a primeira verificação de pedido',
  );
}

// Makes the request `id` and nudges the page through the realtime socket until it asks it.
export async function pedirPeloCanal(
  plataforma: ConsultaFalsa,
  p: Page,
  chamadas: readonly Chamada[],
  id: string,
): Promise<void> {
  await primeiraVerificacao(chamadas);
  await rotaDeTeste(plataforma, '/teste/suporte/pedido', { id });
  const pergunta = p.getByRole('alertdialog', { name: PEDIDO });
  // The notice reaches the sockets that joined by then, and the page's may still be joining:
  // it is sent again each second until the question shows.
  let ultimoAviso = 0;
  await aguardar(async () => {
    if (Date.now() - ultimoAviso >= 1000) {
      ultimoAviso = Date.now();
      await rotaDeTeste(plataforma, '/teste/tempo-real/aviso', { evento: 'pedido' });
    }
    return pergunta.isVisible();
  }, 'o aviso do canal traz a pergunta');
}

// The SHA-256 of the public key of the certificate the fake platform presents (Base64), for
// Chromium's --ignore-certificate-errors-spki-list: the page's realtime socket then trusts that
// one certificate, as the program trusts the fake's authority.
async function chaveDaPlataforma(plataforma: ConsultaFalsa): Promise<string> {
  const ca = await readFile(plataforma.ca);
  const { hostname, port } = new URL(plataforma.endereco);
  const der = await new Promise<Buffer>((resolver, rejeitar) => {
    const conexao = connect({ host: hostname, port: Number(port), ca }, () => {
      const certificado = conexao.getPeerCertificate().raw;
      conexao.end();
      resolver(certificado);
    });
    conexao.on('error', rejeitar);
  });
  const spki = new X509Certificate(der).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(spki).digest('base64');
}

// The browser's switches for the sharing tests: peer connections between two pages of this
// machine (its own addresses as candidates, loopback included) and the fake's certificate.
export async function argumentosDoCompartilhamento(plataforma: ConsultaFalsa): Promise<string[]> {
  return [
    '--allow-loopback-in-peer-connection',
    '--disable-features=WebRtcHideLocalIpsWithMdns',
    `--ignore-certificate-errors-spki-list=${await chaveDaPlataforma(plataforma)}`,
  ];
}

declare global {
  interface Window {
    __atendente?: {
      conexao: RTCPeerConnection;
      recebidas: string[];
      canal: RTCDataChannel | null;
      canalFechado: boolean;
    };
  }
}

// In place of the screen picker: the page's display capture answers at once with the stream of a
// canvas that changes ten times a second, so that the attendant receives frames.
export async function telaDeMentira(pagina: Page): Promise<void> {
  await pagina.addInitScript(() => {
    navigator.mediaDevices.getDisplayMedia = async () => {
      const tela = document.createElement('canvas');
      tela.width = 640;
      tela.height = 360;
      const desenho = tela.getContext('2d')!;
      let quadro = 0;
      setInterval(() => {
        quadro += 1;
        desenho.fillStyle = quadro % 2 ? '#1d4ed8' : '#b91c1c';
        desenho.fillRect(0, 0, tela.width, tela.height);
      }, 100);
      return tela.captureStream(15);
    };
  });
}

export interface Amostra {
  largura: number;
  altura: number;
  cor: [number, number, number];
}

export interface Atendente {
  // Takes the offer of the accepted session from the platform, answers it and hands the answer
  // back to the platform.
  atender(): Promise<void>;
  // The data-channel messages received, in order.
  recebidas(): Promise<string[]>;
  enviar(mensagem: unknown): Promise<void>;
  // Frames of the shared screen decoded so far.
  quadros(): Promise<number>;
  // The data channel has closed.
  canalFechado(): Promise<boolean>;
  // The data channel's readyState ("closing" once this side has seen the other close it).
  estadoDoCanal(): Promise<string | null>;
  // The size of the picture received and the colour of its pixel at (x, y), fractions of its
  // width and height; null until a frame has been shown.
  amostra(x: number, y: number): Promise<Amostra | null>;
  fechar(): Promise<void>;
}

// The attendant's page, in a browser context of its own.
export async function novoAtendente(
  navegador: Browser,
  plataforma: ConsultaFalsa,
): Promise<Atendente> {
  const contexto: BrowserContext = await navegador.newContext();
  const pagina = await contexto.newPage();
  const noAtendente = <T>(f: () => T | Promise<T>) => pagina.evaluate(f);
  return {
    async atender() {
      let oferta: string | null = null;
      await aguardar(async () => {
        ({ sdp: oferta } = await rotaDeTeste<{ sdp: string | null }>(
          plataforma,
          '/teste/suporte/oferta',
        ));
        return oferta !== null;
      }, 'a oferta chega à plataforma');
      const resposta = await pagina.evaluate(async (sdp) => {
        const conexao = new RTCPeerConnection();
        const atendente = { conexao, recebidas: [] as string[], canal: null, canalFechado: false };
        window.__atendente = atendente;
        conexao.ondatachannel = ({ channel }) => {
          window.__atendente!.canal = channel;
          channel.onmessage = ({ data }) => atendente.recebidas.push(String(data));
          channel.onclose = () => (atendente.canalFechado = true);
        };
        await conexao.setRemoteDescription({ type: 'offer', sdp });
        await conexao.setLocalDescription(await conexao.createAnswer());
        await new Promise<void>((pronto) => {
          if (conexao.iceGatheringState === 'complete') return pronto();
          conexao.onicegatheringstatechange = () => {
            if (conexao.iceGatheringState === 'complete') pronto();
          };
        });
        return conexao.localDescription!.sdp;
      }, oferta!);
      await rotaDeTeste(plataforma, '/teste/suporte/resposta', { sdp: resposta });
    },
    recebidas: () => noAtendente(() => window.__atendente?.recebidas ?? []),
    enviar: (mensagem) =>
      pagina.evaluate((texto) => window.__atendente!.canal!.send(texto), JSON.stringify(mensagem)),
    quadros: () =>
      noAtendente(async () => {
        const relatorio = await window.__atendente!.conexao.getStats();
        let quadros = 0;
        relatorio.forEach((r: { type: string; kind?: string; framesDecoded?: number }) => {
          if (r.type === 'inbound-rtp' && r.kind === 'video') quadros += r.framesDecoded ?? 0;
        });
        return quadros;
      }),
    canalFechado: () => noAtendente(() => window.__atendente?.canalFechado === true),
    estadoDoCanal: () => noAtendente(() => window.__atendente?.canal?.readyState ?? null),
    amostra: (x, y) =>
      pagina.evaluate(
        async ([px, py]) => {
          const faixa = window
            .__atendente!.conexao.getReceivers()
            .map((r) => r.track)
            .find((t) => t?.kind === 'video');
          if (!faixa) return null;
          let video = document.querySelector('video');
          if (!video) {
            video = document.createElement('video');
            video.muted = true;
            video.srcObject = new MediaStream([faixa]);
            document.body.append(video);
            await video.play().catch(() => undefined);
          }
          if (!video.videoWidth || !video.videoHeight) return null;
          const tela = document.createElement('canvas');
          tela.width = video.videoWidth;
          tela.height = video.videoHeight;
          const desenho = tela.getContext('2d')!;
          desenho.drawImage(video, 0, 0);
          const [r, g, b] = desenho.getImageData(
            Math.floor(tela.width * px),
            Math.floor(tela.height * py),
            1,
            1,
          ).data;
          return { largura: tela.width, altura: tela.height, cor: [r, g, b] as [number, number, number] };
        },
        [x, y] as const,
      ),
    fechar: () => contexto.close(),
  };
}
