// Remote support where the web view has no peer connection (the program's own window on
// WebKitGTK): the program shares the X screen itself. The program's real window can't be pointed
// at the fake platform (its service addresses are compiled in, only the driver takes others), so
// the page runs in Chromium without RTCPeerConnection against the driver with `--tela` on a
// virtual screen of 1920 × 1080 of its own; the attendant is the same fake as in the browser
// flows, a page with its own peer connection. The X screen is painted and read back through
// quorvel-sonda-x11.

import assert from 'node:assert/strict';
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';

import { chromium, type Browser, type Page } from 'playwright-core';

import {
  argumentosDoCompartilhamento,
  novoAtendente,
  pedirPeloCanal,
  VENDO,
  type Atendente,
} from './atendente.ts';
import {
  aguardar,
  chamadasDe,
  opcoesDoNavegador,
  paginasDeEscritorioNovo,
  plataformaDoArquivo,
  texto,
  valorPelaPagina,
  type PaginaDeTeste,
} from './navegador.ts';

const AZUL: [number, number, number] = [0x1d, 0x4e, 0xd8];
const VERMELHO: [number, number, number] = [0xb9, 0x1c, 0x1c];

const idDoPedido = (n: number) => `0190b2c4-1a2b-7c3d-8e4f-00000000010${n}`;
const executar = promisify(execFile);

// A virtual X screen of 1920 × 1080 of this file's own (Xvfb picks a free number).
function telaVirtual() {
  let xvfb: ChildProcess | null = null;
  let display = '';
  before(async () => {
    xvfb = spawn(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
    );
    display = await new Promise<string>((resolver, rejeitar) => {
      let lido = '';
      xvfb!.stdio[3]!.on('data', (parte: Buffer) => {
        lido += parte.toString();
        if (lido.includes('\n')) resolver(`:${lido.trim()}`);
      });
      xvfb!.once('exit', (codigo) => rejeitar(new Error(`Xvfb terminou (${codigo})`)));
    });
  });
  after(() => {
    xvfb?.kill();
  });
  return () => display;
}

describe('compartilhamento da tela pelo próprio programa', () => {
  const plataforma = plataformaDoArquivo();
  const tela = telaVirtual();
  const paginas = paginasDeEscritorioNovo(
    () => ({ plataforma: plataforma(), tokenConfirmacao: 'tok-suporte', tela: tela() }),
    () => argumentosDoCompartilhamento(plataforma()),
  );

  const sonda = async (...argumentos: string[]) => {
    const programa = path.join(process.env.QV_E2E_BUILD!, 'quorvel-sonda-x11');
    const { stdout } = await executar(programa, argumentos, {
      env: { ...process.env, DISPLAY: tela() },
    });
    return stdout;
  };
  const pintar = (cor: [number, number, number]) =>
    sonda('pintar', cor.map((c) => c.toString(16).padStart(2, '0')).join(''));
  const ponteiro = async () => (await sonda('ponteiro')).trim();
  const teclasApertadas = async () => (await sonda('teclas')).split('\n').filter(Boolean);

  before(async () => {
    const programa = paginas.programa();
    await programa.valor('backup_nuvem_pedir_codigo', { celular: '11987654321' });
    await programa.valor('backup_nuvem_confirmar', { celular: '11987654321', codigo: '123456' });
    await pintar(AZUL);
  });

  // The page of the program's window: the same interface, without peer connections.
  const semConexaoPar = async (pagina: Page) => {
    await pagina.addInitScript(() => {
      delete (window as { RTCPeerConnection?: unknown }).RTCPeerConnection;
    });
  };

  // Request `n` accepted on a new page (one monitor: chosen at once) and the attendant (in
  // `navegador`, by default the file's) connected.
  async function emAtendimento(
    n: number,
    atendimento: (aberta: PaginaDeTeste, atendente: Atendente) => Promise<void>,
    navegador: Browser = paginas.navegador(),
  ): Promise<void> {
    const aberta = await paginas.nova('', semConexaoPar);
    const p = aberta.pagina;
    await pedirPeloCanal(plataforma(), p, aberta.chamadas, idDoPedido(n));
    await p.getByRole('button', { name: 'Aceitar' }).click();
    await p
      .getByText('Aguardando Bia da Telmaris, da Telmaris, conectar para ver esta tela…')
      .waitFor();
    assert.equal(await p.getByTestId('suporte-escolha-tela').count(), 0);
    const atendente = await novoAtendente(navegador, plataforma());
    try {
      await atendente.atender();
      await aguardar(
        async () => (await texto(p.getByTestId('faixa-texto'))) === VENDO,
        'o atendente conecta',
        30_000,
      );
      assert.deepEqual(
        chamadasDe(aberta.chamadas, 'suporte_tela_iniciar').map((c) => c.args.monitor),
        [0],
      );
      assert.equal(chamadasDe(aberta.chamadas, 'suporte_oferta').length, 0);
      await atendimento(aberta, atendente);
    } finally {
      await atendente.fechar().catch(() => undefined);
    }
    await paginas.fechar();
  }

  const perto = (a: readonly number[], b: readonly number[]) =>
    a.every((v, i) => Math.abs(v - b[i]) <= 24);

  async function veACor(atendente: Atendente, cor: [number, number, number], o: string) {
    await aguardar(async () => {
      const amostra = await atendente.amostra(0.75, 0.25);
      return amostra !== null && perto(amostra.cor, cor);
    }, o, 30_000);
  }

  // The attendant's side sees its channel close (closing or closed: the program has closed it).
  async function canalFecha(atendente: Atendente): Promise<void> {
    await aguardar(
      async () => (await atendente.estadoDoCanal()) !== 'open',
      'o canal do atendente fecha',
    );
  }

  async function mensagemFinal(p: Page, esperado: RegExp): Promise<void> {
    const mensagem = p.getByTestId('suporte-mensagem');
    await mensagem.waitFor({ timeout: 60_000 });
    assert.match(await texto(mensagem), esperado);
    assert.equal(await p.getByTestId('faixa-suporte').count(), 0);
    await aguardar(
      async () => (await valorPelaPagina<{ fase: string }>(p, 'suporte_situacao')).fase === 'livre',
      'o programa encerra o atendimento',
    );
  }

  it('mostra a tela X ao atendente, leva o controle até o X e encerra pelo usuário', async () => {
    await emAtendimento(1, async ({ pagina: p }, atendente) => {
      // The attendant sees the X screen as it is painted, live.
      await veACor(atendente, AZUL, 'o atendente vê o azul da tela');
      const amostra = await atendente.amostra(0.75, 0.25);
      assert.equal(amostra?.largura, 1920);
      assert.equal(amostra?.altura, 1080);
      await pintar(VERMELHO);
      await veACor(atendente, VERMELHO, 'o atendente vê a tela mudar');
      const [ola] = (await atendente.recebidas()).map((m) => JSON.parse(m) as unknown);
      assert.deepEqual(ola, { t: 'ola', largura: 1920, altura: 1080, controlavel: true });

      // A whole monitor: his request reaches the user, who allows it.
      await atendente.enviar({ t: 'pedir_controle' });
      const controle = p.getByTestId('suporte-controle');
      await controle.waitFor();
      await controle.getByRole('button', { name: 'Permitir', exact: true }).click();
      await aguardar(
        async () => (await atendente.recebidas()).includes('{"t":"controle","concedido":true}'),
        'o atendente ouve que o controle é dele',
      );

      // His mouse and keyboard land on the X screen.
      await atendente.enviar({ t: 'mouse', a: 'mover', x: 0.25, y: 0.5 });
      await aguardar(async () => (await ponteiro()) === '480 540', 'o ponteiro do X se move');
      await atendente.enviar({ t: 'tecla', code: 'KeyA', a: 'apertar' });
      await aguardar(async () => (await teclasApertadas()).includes('38'), 'a tecla chega ao X');

      // "Retirar mouse e teclado" lets go of the key he holds and tells him.
      await p.getByRole('button', { name: 'Retirar mouse e teclado' }).click();
      await aguardar(async () => !(await teclasApertadas()).includes('38'), 'a tecla é solta');
      await aguardar(
        async () => (await atendente.recebidas()).includes('{"t":"controle","concedido":false}'),
        'o atendente ouve que o controle acabou',
      );

      // "Encerrar": the picture stops, then the farewell.
      await p.getByTestId('faixa-suporte').getByRole('button', { name: 'Encerrar' }).click();
      await aguardar(
        async () => (await atendente.recebidas()).includes('{"t":"fim"}'),
        'o atendente ouve o fim',
      );
      const quadros = await atendente.quadros();
      // After the farewell the channel closes on his side too, as a browser's peer would close it.
      await canalFecha(atendente);
      // The picture stopped 1.5 s before the farewell: a still-running capture would have sent a
      // score of frames by now, while a loaded browser may still show the one it was decoding.
      assert.ok((await atendente.quadros()) - quadros <= 1, 'a imagem parou antes do fim');
      await mensagemFinal(p, /Atendimento encerrado\. Ninguém mais está vendo a sua tela\./);
    });
  });

  it('encerra quando o atendente encerra', async () => {
    await emAtendimento(2, async ({ pagina: p }, atendente) => {
      await veACor(atendente, VERMELHO, 'o atendente vê a tela');
      await atendente.enviar({ t: 'fim' });
      await mensagemFinal(
        p,
        /O atendente encerrou o atendimento\. Ninguém mais está vendo a sua tela\./,
      );
      await canalFecha(atendente);
    });
  });

  // The attendant in a browser of his own, whose processes `parar` stops (his network drops for
  // the program) and `continuar` lets go on.
  async function comNavegadorProprio(
    corpo: (navegador: Browser, parar: () => void, continuar: () => void) => Promise<void>,
  ): Promise<void> {
    const servidor = await chromium.launchServer({
      ...opcoesDoNavegador,
      args: [...opcoesDoNavegador.args, ...(await argumentosDoCompartilhamento(plataforma()))],
    });
    const grupo = servidor.process().pid!;
    let parado = false;
    const continuar = () => {
      if (parado) process.kill(-grupo, 'SIGCONT');
      parado = false;
    };
    const navegador = await chromium.connect(servidor.wsEndpoint());
    try {
      await corpo(
        navegador,
        () => {
          process.kill(-grupo, 'SIGSTOP');
          parado = true;
        },
        continuar,
      );
    } finally {
      continuar();
      await navegador.close().catch(() => undefined);
      await servidor.close().catch(() => undefined);
    }
  }

  it('encerra com o texto da ligação quando a rede do atendente cai', async () => {
    await comNavegadorProprio(async (navegador, parar, continuar) => {
      await emAtendimento(
        3,
        async ({ pagina: p }, atendente) => {
          await veACor(atendente, VERMELHO, 'o atendente vê a tela');
          parar();
          try {
            await mensagemFinal(p, /A ligação com o atendente caiu\. O atendimento foi encerrado/);
          } finally {
            continuar();
          }
        },
        navegador,
      );
    });
  });

  it('solta a tecla do atendente assim que a ligação cai; de volta, o controle segue sem nada preso', async () => {
    const situacao = (p: Page) =>
      valorPelaPagina<{ fase: string; controle: boolean }>(p, 'suporte_situacao');
    await comNavegadorProprio(async (navegador, parar, continuar) => {
      await emAtendimento(
        4,
        async ({ pagina: p }, atendente) => {
          await veACor(atendente, VERMELHO, 'o atendente vê a tela');
          await atendente.enviar({ t: 'pedir_controle' });
          const controle = p.getByTestId('suporte-controle');
          await controle.waitFor();
          await controle.getByRole('button', { name: 'Permitir', exact: true }).click();
          await aguardar(
            async () =>
              (await atendente.recebidas()).includes('{"t":"controle","concedido":true}'),
            'o atendente ouve que o controle é dele',
          );
          // He holds Ctrl down, then his network drops.
          await atendente.enviar({ t: 'tecla', code: 'ControlLeft', a: 'apertar' });
          await aguardar(async () => (await teclasApertadas()).includes('37'), 'o Ctrl desce');
          parar();
          await aguardar(async () => !(await teclasApertadas()).includes('37'), 'o Ctrl é solto');
          // Released while the session still runs, well before its grace ends.
          assert.equal((await situacao(p)).fase, 'em_andamento');
          assert.equal(await p.getByTestId('suporte-mensagem').count(), 0);

          // He is back: the session goes on, control is still his, nothing is held.
          continuar();
          await veACor(atendente, VERMELHO, 'o atendente vê a tela de novo');
          const depois = await situacao(p);
          assert.equal(depois.fase, 'em_andamento');
          assert.equal(depois.controle, true);
          assert.ok(!(await teclasApertadas()).includes('37'));
          await atendente.enviar({ t: 'tecla', code: 'KeyA', a: 'apertar' });
          await aguardar(async () => (await teclasApertadas()).includes('38'), 'a tecla chega ao X');
          await atendente.enviar({ t: 'tecla', code: 'KeyA', a: 'soltar' });
          await aguardar(async () => !(await teclasApertadas()).includes('38'), 'e sobe');
          await p.getByTestId('faixa-suporte').getByRole('button', { name: 'Encerrar' }).click();
          await mensagemFinal(p, /Atendimento encerrado\. Ninguém mais está vendo a sua tela\./);
        },
        navegador,
      );
    });
  });
});
