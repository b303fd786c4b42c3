// How the browser tests reach the program and the browser: the address and token of a running
// `quorvel-driver --http 0` (scripts/testar-interface starts it and passes them on), and Debian's
// Chromium driven by playwright-core, headless, with a fresh profile for each launch.

import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

export interface Driver {
  endereco: string; // "http://127.0.0.1:<porta>/"
  token: string;
}

// The driver named by the environment (QV_E2E_ENDERECO, QV_E2E_TOKEN).
export function driverDoAmbiente(): Driver {
  const endereco = process.env.QV_E2E_ENDERECO;
  const token = process.env.QV_E2E_TOKEN;
  if (!endereco || !token) {
    throw new Error(
      'QV_E2E_ENDERECO e QV_E2E_TOKEN não foram dados: rode os testes por scripts/testar-interface.',
    );
  }
  return { endereco, token };
}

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

// Chromium, launched once per test file; playwright-core gives each launch a temporary profile.
export function abrirNavegador(): Promise<Browser> {
  return chromium.launch(opcoesDoNavegador);
}

// A page of a new context (the screen size of the program's main window), which records every
// message of its console and every script error.
export async function novaPagina(
  navegador: Browser,
): Promise<{ contexto: BrowserContext; pagina: Page; mensagens: string[] }> {
  const contexto = await navegador.newContext({ viewport: { width: 1366, height: 768 } });
  const pagina = await contexto.newPage();
  const mensagens: string[] = [];
  pagina.on('console', (m) => mensagens.push(`${m.type()}: ${m.text()}`));
  pagina.on('pageerror', (e) => mensagens.push(`pageerror: ${e.message}`));
  return { contexto, pagina, mensagens };
}
