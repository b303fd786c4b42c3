// Debian's Chromium driven by playwright-core, headless, with a fresh profile for each launch,
// and what every browser test does with a page of the interface: open it, call a command through
// its bridge, sign in, record the commands it sends.

import assert from 'node:assert/strict';
import { after, before } from 'node:test';

import {
  chromium,
  type Browser,
  type BrowserContext,
  type Locator,
  type Page,
  type Request,
} from 'playwright-core';

import {
  iniciarPlataformaFalsa,
  iniciarPrograma,
  type ConsultaFalsa,
  type Envelope,
  type OpcoesDoPrograma,
  type Programa,
} from './programa.ts';

export const opcoesDoNavegador = {
  executablePath: process.env.QV_CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: [
    '--no-sandbox',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ],
  timeout: 60_000,
};

// Chromium, launched once per test file (with `argumentos` beside the usual ones);
// playwright-core gives each launch a temporary profile.
export function abrirNavegador(argumentos: readonly string[] = []): Promise<Browser> {
  return chromium.launch({
    ...opcoesDoNavegador,
    args: [...opcoesDoNavegador.args, ...argumentos],
  });
}

declare global {
  interface Window {
    webkit?: {
      messageHandlers?: Record<string, { postMessage(m: unknown): Promise<unknown> } | undefined>;
    };
    __quorvel_janela?: string;
  }
}

// A command the page sent through its bridge.
export interface Chamada {
  comando: string;
  args: Record<string, unknown>;
  em: number; // Date.now() when the page sent it
  respondida: boolean; // its reply has reached the page
}

export interface PaginaDeTeste {
  contexto: BrowserContext;
  pagina: Page;
  // Every console message and script error of the page.
  mensagens: string[];
  // Every command the page sent, in order.
  chamadas: Chamada[];
}

// A page of a new context (the screen size of the program's main window), which records its
// console, its script errors and the commands it sends.
export async function novaPagina(navegador: Browser): Promise<PaginaDeTeste> {
  const contexto = await navegador.newContext({
    viewport: { width: 1366, height: 768 },
    locale: 'pt-BR',
  });
  contexto.setDefaultTimeout(15_000);
  const pagina = await contexto.newPage();
  const mensagens: string[] = [];
  const chamadas: Chamada[] = [];
  pagina.on('console', (m) => mensagens.push(`${m.type()}: ${m.text()}`));
  pagina.on('pageerror', (e) => mensagens.push(`pageerror: ${e.message}`));
  const porPedido = new Map<Request, Chamada>();
  pagina.on('request', (pedido) => {
    if (pedido.method() !== 'POST' || !pedido.url().endsWith('/comando')) return;
    let chamada: Chamada;
    try {
      const corpo = JSON.parse(pedido.postData() ?? '{}') as Partial<Chamada>;
      chamada = {
        comando: String(corpo.comando),
        args: corpo.args ?? {},
        em: Date.now(),
        respondida: false,
      };
    } catch {
      chamada = { comando: '?', args: {}, em: Date.now(), respondida: false };
    }
    chamadas.push(chamada);
    porPedido.set(pedido, chamada);
    atividade.pendentes += 1;
    atividade.ultima = Date.now();
  });
  const responder = (pedido: Request) => {
    const chamada = porPedido.get(pedido);
    if (!chamada || chamada.respondida) return;
    chamada.respondida = true;
    atividade.pendentes -= 1;
    atividade.ultima = Date.now();
  };
  // A page closed with commands on their way will not hear their replies.
  contexto.on('close', () => {
    for (const pedido of porPedido.keys()) responder(pedido);
  });
  pagina.on('requestfinished', responder);
  pagina.on('requestfailed', responder);
  return { contexto, pagina, mensagens, chamadas };
}

// Gives the page's browser context the cookie that the program's one-time entry address sets, so
// that it may load the interface and call commands (the entry address itself works once per
// start; the flow that checks it uses it).
export async function autorizar(pagina: Page, programa: Programa): Promise<void> {
  await pagina.context().addCookies([
    {
      name: 'quorvel_token',
      value: programa.token,
      url: programa.endereco,
      httpOnly: true,
      sameSite: 'Strict',
    },
  ]);
}

// Opens the interface (optionally with a query such as "?tela=clientes") and waits for the end
// of its start-up.
export async function abrir(pagina: Page, programa: Programa, consulta = ''): Promise<void> {
  await autorizar(pagina, programa);
  await pagina.goto(new URL(consulta, programa.endereco).toString());
  await pagina.getByText('Abrindo o Quorvel…').waitFor({ state: 'detached', timeout: 30_000 });
}

// Calls `comando` through the page's bridge, as the interface does; the envelope it answers.
export function chamarPelaPagina(
  pagina: Page,
  comando: string,
  args: Record<string, unknown> = {},
): Promise<Envelope> {
  return pagina.evaluate(
    async ([comando, args]) => {
      const ponte = window.webkit?.messageHandlers?.quorvel;
      if (!ponte) throw new Error('a página não tem a ponte');
      return JSON.parse((await ponte.postMessage({ comando, args })) as string) as Envelope;
    },
    [comando, args] as const,
  );
}

// Calls `comando` through the page's bridge and gives its value; fails the test on a refusal.
export async function valorPelaPagina<T>(
  pagina: Page,
  comando: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const resposta = await chamarPelaPagina(pagina, comando, args);
  assert.ok('ok' in resposta, `${comando} recusado: ${String(resposta.erro)}`);
  return resposta.ok as T;
}

// Signs in on the sign-in screen and waits for the main frame.
export async function entrar(pagina: Page, login: string, senha: string): Promise<void> {
  await pagina.getByTestId('entrada-usuario').fill(login);
  await pagina.getByTestId('entrada-senha').fill(senha);
  await pagina.getByTestId('entrada-entrar').click();
  await pagina.getByTestId('moldura').waitFor();
}

// Signs out with the sidebar's button and waits for the sign-in screen.
export async function sair(pagina: Page): Promise<void> {
  await pagina.getByTestId('botao-sair').click();
  await pagina.getByTestId('entrada').waitFor();
}

// Goes to a screen through its sidebar entry.
export async function irPara(pagina: Page, tela: string): Promise<void> {
  await pagina.getByTestId(`menu-${tela}`).click();
  await pagina.locator(`[data-testid="area-da-tela"][data-tela="${tela}"]`).waitFor();
}

// The text of each element, blanks collapsed.
export async function textos(locator: Locator): Promise<string[]> {
  return (await locator.allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim());
}

// The text of one element, blanks collapsed.
export async function texto(locator: Locator): Promise<string> {
  return ((await locator.textContent()) ?? '').replace(/\s+/g, ' ').trim();
}

// What the pages of this test file ask of the program: how many commands wait for their reply,
// and when a command was last sent or answered.
const atividade = { pendentes: 0, ultima: Date.now() };

// Waits until `condicao` holds (polled). The wait follows the page, not the clock: it goes on
// while a command of the page waits for its reply, and fails with `mensagem` only once the page
// has asked nothing of the program for `limite` ms. A busy machine slows the page and the
// program; it does not turn a slow reply into a failure.
export async function aguardar(
  condicao: () => Promise<boolean> | boolean,
  mensagem: string,
  limite = 10_000,
): Promise<void> {
  const inicio = Date.now();
  for (;;) {
    if (await condicao()) return;
    const parada = Date.now() - Math.max(inicio, atividade.ultima);
    if (atividade.pendentes === 0 && parada > limite) assert.fail(`tempo esgotado: ${mensagem}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The page ran without a script error or a refused policy.
export function semErrosDeScript(mensagens: readonly string[]): void {
  const problemas = mensagens.filter((m) => /pageerror|Content Security Policy/i.test(m));
  assert.deepEqual(problemas, []);
}

// The commands named `comando` the page sent.
export function chamadasDe(chamadas: readonly Chamada[], comando: string): Chamada[] {
  return chamadas.filter((c) => c.comando === comando);
}

// One page open at a time for a test file: `nova` closes the last one and opens the interface on
// a fresh one (after `preparar`, which may install the page's clock or scripts); `fechar` closes
// it and fails when its page had a script error.
export function paginasDoTeste(alvo: () => { navegador: Browser; programa: Programa }) {
  let aberta: PaginaDeTeste | null = null;
  return {
    async nova(
      consulta = '',
      preparar: (pagina: Page) => Promise<void> = async () => undefined,
    ): Promise<PaginaDeTeste> {
      await aberta?.contexto.close();
      const { navegador, programa } = alvo();
      aberta = await novaPagina(navegador);
      await preparar(aberta.pagina);
      await abrir(aberta.pagina, programa, consulta);
      return aberta;
    },
    async fechar(): Promise<void> {
      if (!aberta) return;
      const { contexto, mensagens } = aberta;
      aberta = null;
      await contexto.close();
      semErrosDeScript(mensagens);
    },
  };
}

// For a test file on the demonstration data set: starts the program in demonstration mode and a
// browser before its tests, ends both after them, and gives the pages of its tests.
export function paginasDaDemonstracao() {
  let navegador: Browser;
  let programa: Programa;
  before(async () => {
    [programa, navegador] = await Promise.all([
      iniciarPrograma({ demonstracao: true }),
      abrirNavegador(),
    ]);
  });
  after(async () => {
    await navegador?.close();
    await programa?.encerrar();
  });
  return paginasDoTeste(() => ({ navegador, programa }));
}

// For a test file that talks to the fake maker's platform: starts it before the file's tests (call
// this before the helpers whose options use it) and ends it after them; gives it.
export function plataformaDoArquivo(): () => ConsultaFalsa {
  let plataforma: ConsultaFalsa;
  before(async () => {
    plataforma = await iniciarPlataformaFalsa();
  });
  after(async () => {
    await plataforma?.encerrar();
  });
  return () => plataforma;
}

// The partner of a new office (paginasDeEscritorioNovo), signed in after the installation.
export const SOCIO = { nome: 'Ana Paula Silva', login: 'ana', senha: 'segredo1' };

// For a test file on a new office: before its tests starts a browser (with the arguments that
// `argumentos` gives) and the program on fresh folders with the options that `opcoes` gives (both
// called then, so they may use what the file's own earlier `before` started), names the office
// and installs its partner SOCIO, who stays signed in; ends both after them. Gives the pages of
// its tests, the program and the browser.
export function paginasDeEscritorioNovo(
  opcoes: () => OpcoesDoPrograma = () => ({}),
  argumentos: () => Promise<string[]> = async () => [],
) {
  let navegador: Browser;
  let programa: Programa;
  before(async () => {
    [programa, navegador] = await Promise.all([
      iniciarPrograma(opcoes()),
      argumentos().then(abrirNavegador),
    ]);
    await programa.valor('configurar_nome_loja', { nome: 'Escritório Modelo' });
    await programa.valor('instalacao_criar_dono', { ...SOCIO, eula: '1.2' });
  });
  after(async () => {
    await navegador?.close();
    await programa?.encerrar();
  });
  return {
    ...paginasDoTeste(() => ({ navegador, programa })),
    programa: () => programa,
    navegador: () => navegador,
  };
}

// The short texts of a part of the page (amounts, names, dates, labels: up to 30 characters)
// that the layout breaks across lines at the page's size; none is the goal.
export async function valoresPartidos(parte: Locator): Promise<string[]> {
  return parte.evaluate((raiz) => {
    const partidos: string[] = [];
    const textos = document.createTreeWalker(raiz, NodeFilter.SHOW_TEXT);
    for (let no = textos.nextNode(); no; no = textos.nextNode()) {
      const texto = (no.textContent ?? '').replace(/\s+/g, ' ').trim();
      if (texto === '' || texto.length > 30) continue;
      const faixa = document.createRange();
      faixa.selectNodeContents(no);
      const linhas = new Set(
        Array.from(faixa.getClientRects())
          .filter((r) => r.width > 0)
          .map((r) => Math.round(r.top)),
      );
      if (linhas.size > 1) partidos.push(texto);
    }
    return partidos;
  });
}

// The sidebar shows all it holds without scrolling.
export async function barraSemRolagem(pagina: Page): Promise<boolean> {
  return pagina
    .getByTestId('barra-lateral')
    .evaluate((barra) => barra.scrollHeight <= barra.clientHeight);
}

// Waits until every command the page sent has its reply, and the page has drawn it.
export async function semChamadasPendentes(
  pagina: Page,
  chamadas: readonly Chamada[],
): Promise<void> {
  await aguardar(() => chamadas.every((c) => c.respondida), 'as respostas chegam');
  await pagina.evaluate(
    () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50))),
  );
}

// Types `texto` into a text field one character at a time, as quick typing does, but all within
// one task of the page: no timer of the page can run between two keys, so a test of "one search
// after the last key" holds however busy the machine is. Each key is an `input` event the
// field's handlers see as typing.
export async function digitarRapido(campo: Locator, texto: string): Promise<void> {
  await campo.focus();
  await campo.evaluate((elemento, valor) => {
    const entrada = elemento as HTMLInputElement;
    const definir = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    for (let i = 1; i <= valor.length; i++) {
      definir.call(entrada, entrada.value + valor[i - 1]);
      entrada.dispatchEvent(
        new InputEvent('input', { bubbles: true, data: valor[i - 1], inputType: 'insertText' }),
      );
    }
  }, texto);
}
