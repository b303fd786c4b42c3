// Remote support in the program's real window: GTK and WebKitGTK (the program's own sharing, its
// floating banner window, its monitor picker, its system-wide emergency key) under Xvfb with a
// window manager (Openbox), as a user sees it. The program is quorvel-janela-teste, the program
// built with the fake platform's address compiled in (testes/janela/quorvel_janela_teste_main.cpp);
// the fake platform listens on the port that build names, the office is prepared beforehand by
// the command driver on the same folders (its partner only: the computer starts without a KX
// account session, so the page's first check for a request is refused), and the attendant is
// the browser flows' fake attendant in Chromium. The partner signs in and enters the KX account
// in the window; each request then reaches the page through the realtime channel it joined, with
// no reload. The page is read through the test build's own way in (a script run in the page, its
// result handed back); every click a user makes is a real click of the X pointer on the window
// where the window manager put it, and every text is typed with real X key presses (xdotool).

import assert from 'node:assert/strict';
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { after, before, describe, it } from 'node:test';
import { promisify } from 'node:util';

import type { Browser } from 'playwright-core';

import {
  argumentosDoCompartilhamento,
  novoAtendente,
  PEDIDO,
  rotaDeTeste,
  VENDO,
  type Atendente,
} from './atendente.ts';
import { abrirNavegador, aguardar, SOCIO } from './navegador.ts';
import type { ConsultaFalsa } from './programa.ts';

const executar = promisify(execFile);
const build = () => {
  const pasta = process.env.QV_E2E_BUILD;
  if (!pasta) throw new Error('QV_E2E_BUILD não foi dado: rode por scripts/testar-interface.');
  return pasta;
};

// The screen: 3840 × 1080, cut into monitors by XRandR for each request.
const LARGURA_DA_TELA = 3840;
const ALTURA_DA_TELA = 1080;
const NOMES_LONGOS = [
  'HDMI-A-1-MONITOR-DA-RECEPCAO-DO-ESCRITORIO-CONTABIL',
  'DisplayPort-2-MONITOR-DA-SALA-DE-REUNIOES-DO-SEGUNDO-ANDAR',
  'DVI-I-3-MONITOR-DO-FISCAL-AO-LADO-DA-JANELA-GRANDE',
  'eDP-4-TELA-DO-NOTEBOOK-DO-SOCIO-QUANDO-ESTA-NO-ESCRITORIO',
];
const CELULAR = '11987654321';

interface Retangulo {
  x: number;
  y: number;
  largura: number;
  altura: number;
}

interface Janela extends Retangulo {
  minimo: [number, number];
  maximo: [number, number];
}

interface BotaoNaPagina {
  texto: string;
  dentro: boolean; // its rectangle lies inside the dialog's
  clicavel: boolean; // the point at its centre is the button (nothing covers it)
  inteiro: boolean; // its text is not cut
  cx: number;
  cy: number;
}

// A process started for the file, with its standard output read line by line.
function iniciar(
  programa: string,
  argumentos: string[],
  ambiente: NodeJS.ProcessEnv,
  aoLer: (linha: string) => void = () => undefined,
): { filho: ChildProcess; erros: () => string } {
  const filho = spawn(programa, argumentos, { env: ambiente, stdio: ['pipe', 'pipe', 'pipe'] });
  let erros = '';
  filho.stderr!.setEncoding('utf8');
  filho.stderr!.on('data', (parte: string) => {
    erros = (erros + parte).slice(-20_000);
  });
  createInterface({ input: filho.stdout! }).on('line', aoLer);
  return { filho, erros: () => erros };
}

// Ends a process by closing its input; killed when it doesn't go within 20 s.
async function encerrar(filho: ChildProcess | undefined): Promise<void> {
  if (!filho || filho.exitCode !== null || filho.signalCode !== null) return;
  const fim = new Promise((resolver) => filho.once('exit', resolver));
  filho.stdin?.end();
  const limite = setTimeout(() => filho.kill('SIGKILL'), 20_000);
  await fim;
  clearTimeout(limite);
}

describe('suporte remoto na janela de verdade do programa', () => {
  let temporaria = '';
  let display = '';
  let ambiente: NodeJS.ProcessEnv = {};
  let plataforma: ConsultaFalsa;
  let navegador: Browser;
  const processos: ChildProcess[] = [];
  let programa: ReturnType<typeof iniciar> | null = null;
  const respostas = new Map<number, (linha: { ok?: unknown; erro?: string }) => void>();
  let proximoId = 0;

  const sonda = async (...argumentos: string[]) => {
    const { stdout } = await executar(path.join(build(), 'quorvel-sonda-x11'), argumentos, {
      env: { ...process.env, DISPLAY: display },
    });
    return stdout;
  };
  const janela = async (titulo: string): Promise<Janela | null> => {
    try {
      return JSON.parse(await sonda('janela', titulo)) as Janela;
    } catch {
      return null;
    }
  };

  // Runs `js` (the body of an async function) in the main window's page; its result. A script
  // sent while the page loads again may be lost: it is then refused after 5 s.
  function naPagina<T>(js: string): Promise<T> {
    const id = ++proximoId;
    return new Promise<T>((resolver, rejeitar) => {
      const limite = setTimeout(() => {
        respostas.delete(id);
        rejeitar(new Error(`a página não respondeu a: ${js}\n${programa?.erros() ?? ''}`));
      }, 5_000);
      respostas.set(id, (linha) => {
        clearTimeout(limite);
        if (linha.erro !== undefined) rejeitar(new Error(linha.erro));
        else resolver(linha.ok as T);
      });
      programa!.filho.stdin!.write(JSON.stringify({ id, js }) + '\n');
    });
  }

  // The main window as the X server places it (its title follows the office's name).
  async function janelaPrincipal(): Promise<Janela> {
    let achada: Janela | null = null;
    await aguardar(async () => {
      achada = await janela(await naPagina<string>('return document.title;'));
      return achada !== null;
    }, 'a janela principal aparece', 30_000);
    return achada!;
  }

  // A real click of the pointer at a point of the main window's page.
  async function clicarNaPagina(x: number, y: number): Promise<void> {
    const principal = await janelaPrincipal();
    await sonda('clicar', String(Math.round(principal.x + x)), String(Math.round(principal.y + y)));
  }

  // The element `seletor` of the page, brought into view: its centre, whether the point there is
  // the element (nothing covers it) and whether it is enabled; null while it is absent.
  const elemento = (seletor: string) =>
    naPagina<{ cx: number; cy: number; clicavel: boolean; ativo: boolean } | null>(`
      const e = document.querySelector(${JSON.stringify(seletor)});
      if (!e) return null;
      let r = e.getBoundingClientRect();
      if (r.top < 0 || r.bottom > innerHeight) {
        e.scrollIntoView({ block: 'center', behavior: 'instant' });
        r = e.getBoundingClientRect();
      }
      const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
      const ponto = document.elementFromPoint(cx, cy);
      return {
        cx, cy,
        clicavel: r.width > 0 && ponto !== null && e.contains(ponto),
        ativo: !e.disabled,
      };`);

  // A real click on the element `seletor` once it shows, can be clicked and holds still (the
  // same place in two readings: no scrolling or animation moves it under the pointer).
  async function clicarElemento(seletor: string): Promise<void> {
    let alvo: { cx: number; cy: number; clicavel: boolean; ativo: boolean } | null = null;
    await aguardar(async () => {
      const antes = alvo;
      alvo = await elemento(seletor).catch(() => null);
      return (
        alvo?.clicavel === true &&
        alvo.ativo &&
        antes?.cx === alvo.cx &&
        antes.cy === alvo.cy
      );
    }, `${seletor} aparece e pode ser clicado`, 30_000).catch(async (erro: unknown) => {
      const tela = await naPagina<string>('return document.body.innerText;').catch(() => '');
      throw new Error(`${String(erro)}\n--- a página mostra:\n${tela}`);
    });
    await clicarNaPagina(alvo!.cx, alvo!.cy);
  }

  // Clicks the field `testid` and types `texto` with real key presses; the field then holds it.
  async function digitarNoCampo(testid: string, texto: string, esperado = texto): Promise<void> {
    await clicarElemento(`[data-testid=${testid}]`);
    await aguardar(
      async () =>
        await naPagina<boolean>(
          `return document.activeElement?.getAttribute('data-testid') === ${JSON.stringify(testid)};`,
        ),
      `o campo ${testid} recebe o foco`,
      30_000,
    );
    await executar('xdotool', ['type', '--delay', '15', texto], {
      env: { ...process.env, DISPLAY: display },
    });
    await aguardar(
      async () =>
        (await naPagina<string | null>(
          `return document.querySelector('[data-testid=${testid}]')?.value ?? null;`,
        )) === esperado,
      `o campo ${testid} mostra o que foi digitado`,
      30_000,
    );
  }

  // The buttons of the dialog `testid`, as they are laid out.
  const botoesDoDialogo = (testid: string) =>
    naPagina<BotaoNaPagina[] | null>(`
      const dialogo = document.querySelector('[data-testid=${testid}]');
      if (!dialogo) return null;
      const caixa = dialogo.getBoundingClientRect();
      return [...dialogo.querySelectorAll('button')].map((b) => {
        const r = b.getBoundingClientRect();
        const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
        const ponto = document.elementFromPoint(cx, cy);
        return {
          texto: b.textContent.trim(),
          dentro: r.width > 0 && r.left >= caixa.left && r.right <= caixa.right &&
            r.top >= caixa.top && r.bottom <= caixa.bottom,
          clicavel: ponto !== null && b.contains(ponto),
          inteiro: b.scrollWidth <= b.clientWidth && b.scrollHeight <= b.clientHeight,
          cx, cy,
        };
      });`);

  const textoDe = (testid: string) =>
    naPagina<string | null>(
      `return document.querySelector('[data-testid=${testid}]')?.textContent ?? null;`,
    );

  async function clicarBotao(testid: string, texto: string): Promise<void> {
    let botao: BotaoNaPagina | undefined;
    await aguardar(async () => {
      botao = (await botoesDoDialogo(testid))?.find((b) => b.texto === texto);
      return botao !== undefined;
    }, `o botão "${texto}" aparece`, 30_000);
    assert.ok(botao!.clicavel, `"${texto}" pode ser clicado`);
    await clicarNaPagina(botao!.cx, botao!.cy);
  }

  // The XRandR monitors: `n` side by side over the whole screen, with long names.
  async function monitores(n: number): Promise<string[]> {
    const largura = LARGURA_DA_TELA / n;
    const pedidos = NOMES_LONGOS.slice(0, n).map((nome) => `${nome}:${largura}`);
    await sonda('monitores', ...pedidos);
    return NOMES_LONGOS.slice(0, n).map(
      (nome, i) => `Tela ${i + 1}: ${nome} (${largura} × ${ALTURA_DA_TELA})`,
    );
  }

  // A new request of the attendant, brought to the page by the realtime channel (no reload: the
  // page asks the program again on the notice), accepted with a real click; the monitor picker
  // then shows every monitor inside it.
  async function aceitarComEscolha(n: number, id: string): Promise<BotaoNaPagina[]> {
    const rotulos = await monitores(n);
    await rotaDeTeste(plataforma, '/teste/suporte/pedido', { id });
    // The notice reaches the sockets joined by then, and the page's may still be joining: it is
    // sent again each second until the question shows, and at least one socket must take it.
    let ultimoAviso = 0;
    let entregues = 0;
    await aguardar(
      async () => {
        if (Date.now() - ultimoAviso >= 1000) {
          ultimoAviso = Date.now();
          const resposta = await rotaDeTeste<{ entregues: number }>(
            plataforma,
            '/teste/tempo-real/aviso',
            { evento: 'pedido' },
          );
          entregues = Math.max(entregues, resposta.entregues);
        }
        return (
          (await naPagina<string | null>(
            `return document.querySelector('[role=alertdialog]')?.getAttribute('aria-label') ?? null;`,
          )) === PEDIDO
        );
      },
      'o aviso do canal traz a pergunta do pedido, sem recarregar a página',
      30_000,
    );
    assert.ok(entregues > 0, 'a página está no canal de tempo real');
    await clicarBotao('suporte-pedido', 'Aceitar');
    let botoes: BotaoNaPagina[] | null = null;
    await aguardar(async () => {
      botoes = await botoesDoDialogo('suporte-escolha-tela');
      return botoes !== null;
    }, `a escolha entre ${n} telas aparece`, 30_000);
    assert.deepEqual(
      botoes!.map((b) => b.texto).sort(),
      [...rotulos, 'Cancelar'].sort(),
    );
    for (const b of botoes!) {
      assert.ok(b.dentro, `${n} telas: "${b.texto}" fica dentro do diálogo`);
      assert.ok(b.clicavel, `${n} telas: "${b.texto}" pode ser clicado`);
      assert.ok(b.inteiro, `${n} telas: "${b.texto}" aparece inteiro`);
    }
    return botoes!;
  }

  before(async () => {
    const { porta, ca } = JSON.parse(
      await readFile(path.join(build(), 'quorvel-janela-teste.json'), 'utf8'),
    ) as { porta: number; ca: string };
    temporaria = await mkdtemp(path.join(tmpdir(), 'quorvel-janela-'));

    // The screen and its window manager.
    const xvfb = spawn(
      'Xvfb',
      ['-displayfd', '3', '-screen', '0', `${LARGURA_DA_TELA}x${ALTURA_DA_TELA}x24`, '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] },
    );
    processos.push(xvfb);
    display = await new Promise<string>((resolver, rejeitar) => {
      let lido = '';
      xvfb.stdio[3]!.on('data', (parte: Buffer) => {
        lido += parte.toString();
        if (lido.includes('\n')) resolver(`:${lido.trim()}`);
      });
      xvfb.once('exit', (codigo) => rejeitar(new Error(`Xvfb terminou (${codigo})`)));
    });
    const openbox = spawn('openbox', ['--sm-disable'], {
      env: { ...process.env, DISPLAY: display, HOME: temporaria },
      stdio: 'ignore',
    });
    processos.push(openbox);
    await aguardar(
      async () => (await sonda('gerenciador')).trim() === 'sim',
      'o Openbox começa',
      30_000,
    );

    // The fake platform on the port the test build has compiled in.
    const fake = iniciar(
      path.join(build(), 'quorvel-plataforma-falsa'),
      ['--porta', String(porta), '--ca', ca],
      { ...process.env },
    );
    processos.push(fake.filho);
    plataforma = await new Promise<ConsultaFalsa>((resolver, rejeitar) => {
      createInterface({ input: fake.filho.stdout! }).once('line', (linha) => {
        const { endereco } = JSON.parse(linha) as { endereco: string };
        resolver({ endereco, ca, encerrar: () => encerrar(fake.filho) });
      });
      fake.filho.once('exit', () => rejeitar(new Error(`a plataforma falsa terminou:\n${fake.erros()}`)));
    });
    assert.equal(plataforma.endereco, `https://127.0.0.1:${porta}`);

    ambiente = {
      ...Object.fromEntries(Object.entries(process.env).filter(([n]) => !n.startsWith('KX_QV_'))),
      HOME: temporaria,
      XDG_CONFIG_HOME: path.join(temporaria, 'config'),
      XDG_DATA_HOME: path.join(temporaria, 'dados-xdg'),
      XDG_CACHE_HOME: path.join(temporaria, 'cache'),
      KX_QV_PASTA_DADOS: path.join(temporaria, 'dados'),
      DISPLAY: display,
      LC_ALL: 'C.UTF-8',
      LANG: 'C.UTF-8',
    };
    delete ambiente.WAYLAND_DISPLAY;
    delete ambiente.DBUS_SESSION_BUS_ADDRESS;

    // The office on these folders, through the command driver: its partner only.
    const linhas: string[] = [];
    const driver = iniciar(
      path.join(build(), 'quorvel-driver'),
      [],
      {
        ...ambiente,
        KX_QV_URL_PLATAFORMA: plataforma.endereco,
        KX_QV_CHAVE_PLATAFORMA: 'chave-de-teste',
        KX_QV_CA_EXTRA: ca,
        KX_QV_TOKEN_CONFIRMACAO: 'tok-janela',
      },
      (linha) => linhas.push(linha),
    );
    const comandos: [string, Record<string, unknown>][] = [
      ['configurar_nome_loja', { nome: 'Escritório Modelo' }],
      ['instalacao_criar_dono', { ...SOCIO, eula: '1.2' }],
    ];
    for (const [i, [comando, args]] of comandos.entries()) {
      driver.filho.stdin!.write(JSON.stringify({ id: i, comando, args }) + '\n');
      await aguardar(() => linhas.length > i, `${comando} responde`, 30_000);
      assert.ok(!('erro' in JSON.parse(linhas[i])), `${comando}: ${linhas[i]}`);
    }
    await encerrar(driver.filho);

    navegador = await abrirNavegador(await argumentosDoCompartilhamento(plataforma));

    // The program's window.
    programa = iniciar(path.join(build(), 'quorvel-janela-teste'), [], ambiente, (linha) => {
      const resposta = JSON.parse(linha) as { id: number; ok?: unknown; erro?: string };
      respostas.get(resposta.id)?.(resposta);
      respostas.delete(resposta.id);
    });
    processos.push(programa.filho);
    await aguardar(
      async () =>
        (await naPagina<string>('return document.readyState;').catch(() => '')) === 'complete',
      'a página da janela carrega',
      60_000,
    );
  });

  after(async () => {
    await navegador?.close().catch(() => undefined);
    for (const filho of processos.reverse()) {
      if (filho.stdin) await encerrar(filho).catch(() => undefined);
      else filho.kill();
    }
    if (temporaria) await rm(temporaria, { recursive: true, force: true });
  });

  it('entrar na conta KX na janela, escolha de tela, faixa de 620 × 52, o atendente vê a tela e a tecla de emergência encerra', async () => {
    // The partner signs in, and in Configurações → Suporte remoto enters the KX account: the
    // history is refused for lack of the account session (none at the start), and its button
    // opens the account's dialog. A confirmed code lets the page check again and join the
    // realtime channel.
    await digitarNoCampo('entrada-usuario', SOCIO.login);
    await digitarNoCampo('entrada-senha', SOCIO.senha);
    await clicarElemento('[data-testid=entrada-entrar]');
    await clicarElemento('[data-testid=menu-configuracoes]');
    await clicarElemento('[data-testid=suporte-entrar-conta]');
    await digitarNoCampo('conta-celular', CELULAR, '(11) 98765-4321');
    await clicarElemento('[data-testid=conta-enviar-codigo]');
    await digitarNoCampo('conta-codigo', '123456');
    await clicarElemento('[data-testid=conta-confirmar]');
    await aguardar(
      async () =>
        (await textoDe('dialogo-conta')) === null &&
        (await textoDe('suporte-atendimento')) !== null,
      'a conta KX entra e o histórico aparece',
      30_000,
    );

    // Four and two monitors with long names: every button inside the picker and clickable;
    // "Cancelar", clicked, ends the acceptance with its own message.
    for (const [n, id] of [
      [4, '0190b2c4-1a2b-7c3d-8e4f-000000000401'],
      [2, '0190b2c4-1a2b-7c3d-8e4f-000000000402'],
    ] as const) {
      await aceitarComEscolha(n, id);
      await clicarBotao('suporte-escolha-tela', 'Cancelar');
      await aguardar(
        async () => ((await textoDe('suporte-mensagem')) ?? '').includes('Você não escolheu uma tela'),
        'a mensagem de nenhuma tela escolhida',
        30_000,
      );
      await clicarBotao('suporte-mensagem', 'Entendi');
      await aguardar(
        async () => (await textoDe('suporte-mensagem')) === null,
        'a mensagem fecha',
        30_000,
      );
    }

    // Three monitors: the second is shared with the attendant.
    const botoes = await aceitarComEscolha(3, '0190b2c4-1a2b-7c3d-8e4f-000000000403');
    const segunda = botoes.find((b) => b.texto.startsWith('Tela 2:'))!;
    await clicarNaPagina(segunda.cx, segunda.cy);
    let atendente: Atendente | null = null;
    try {
      atendente = await novoAtendente(navegador, plataforma);
      await atendente.atender();
      await aguardar(async () => (await textoDe('faixa-texto')) === VENDO, 'o atendente conecta', 30_000);

      // He receives the chosen monitor: its size, and frames of it.
      await aguardar(async () => (await atendente!.quadros()) > 0, 'chegam quadros da tela', 30_000);
      const [ola] = (await atendente.recebidas()).map((m) => JSON.parse(m) as unknown);
      assert.deepEqual(ola, { t: 'ola', largura: 1280, altura: 1080, controlavel: true });
      let amostra: Awaited<ReturnType<Atendente['amostra']>> = null;
      await aguardar(async () => {
        amostra = await atendente!.amostra(0.5, 0.5);
        return amostra !== null;
      }, 'a imagem da tela aparece para o atendente', 30_000);
      assert.equal(amostra!.largura, 1280);
      assert.equal(amostra!.altura, 1080);

      // The floating banner: 620 × 52 at the top centre of the primary monitor (the first).
      let faixa: Janela | null = null;
      await aguardar(async () => {
        faixa = await janela('Suporte remoto');
        return faixa !== null;
      }, 'a janela da faixa aparece', 15_000);
      assert.deepEqual(faixa, {
        x: (1280 - 620) / 2,
        y: 0,
        largura: 620,
        altura: 52,
        minimo: [620, 52],
        maximo: [620, 52],
      });

      // The emergency key, pressed with the focus anywhere: the session ends at once, the
      // banner goes, the attendant hears the end and the window says how it ended.
      await sonda('emergencia');
      await aguardar(
        async () => (await textoDe('suporte-mensagem'))?.includes('Atendimento encerrado pela tecla de emergência.') === true,
        'a janela diz que a tecla de emergência encerrou',
        15_000,
      );
      assert.equal(await textoDe('faixa-suporte'), null);
      await aguardar(async () => (await janela('Suporte remoto')) === null, 'a faixa fecha', 15_000);
      await aguardar(
        async () => (await atendente!.recebidas()).includes('{"t":"fim"}'),
        'o atendente ouve o fim',
        15_000,
      );
    } finally {
      await atendente?.fechar().catch(() => undefined);
    }
  });
});
