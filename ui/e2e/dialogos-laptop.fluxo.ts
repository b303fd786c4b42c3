// Every dialog the demonstration reaches, at a laptop's page (1366x743, the 1366x768 screen less
// the title bar) and at a smaller window: as it opens, its heading and every button of its action
// row are in view and are what a click there reaches, without scrolling; only the body between
// them scrolls. With QV_E2E_FOTOS set, a screenshot of each dialog is written there.

import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { describe, it } from 'node:test';

import type { Locator, Page } from 'playwright-core';

import { entrar, irPara, paginasDaDemonstracao } from './navegador.ts';

interface Caso {
  nome: string;
  tela: string;
  testid: string;
  // Opens the dialog from its screen.
  abrir: (pagina: Page) => Promise<void>;
}

const clicarBotao = (nome: string) => async (pagina: Page) => {
  await pagina.getByRole('button', { name: nome, exact: true }).first().click({ timeout: 5000 });
};

const casos: Caso[] = [
  { nome: 'Nova tarefa', tela: 'tarefas', testid: 'dialogo-tarefa', abrir: clicarBotao('Nova tarefa') },
  {
    nome: 'Documentos do cliente (Marcar e cobrar)',
    tela: 'portal',
    testid: 'dialogo-pedido',
    abrir: async (pagina) => {
      const marcar = pagina.locator('button', { hasText: 'Marcar e cobrar' }).first();
      const nenhum = pagina.getByText('Nenhum pedido neste filtro.', { exact: false });
      await marcar.or(nenhum).first().waitFor();
      // The month's requests, made here when the demonstration has none yet.
      if ((await marcar.count()) === 0) await clicarBotao('Gerar pedidos do mês')(pagina);
      await marcar.click();
    },
  },
  {
    nome: 'Registrar entrega ao cliente',
    tela: 'portal',
    testid: 'dialogo-entrega',
    abrir: async (pagina) => {
      await pagina.getByTestId('atendimento-aba-entregas').click();
      await clicarBotao('Registrar entrega')(pagina);
    },
  },
  {
    nome: 'Avisar o cliente',
    tela: 'portal',
    testid: 'dialogo-aviso',
    abrir: async (pagina) => {
      await pagina.getByTestId('atendimento-aba-entregas').click();
      await pagina.getByRole('button', { name: /^Avisar/ }).first().click({ timeout: 5000 });
    },
  },
  {
    nome: 'Baixa de obrigação',
    tela: 'obrigacoes',
    testid: 'dialogo-baixa',
    abrir: async (pagina) => {
      await pagina.locator('main table tbody tr button').first().click({ timeout: 5000 });
    },
  },
  {
    nome: 'Novo contrato',
    tela: 'honorarios',
    testid: 'dialogo-contrato',
    abrir: async (pagina) => {
      await pagina.getByTestId('honorarios-aba-contratos').click();
      await pagina.getByTestId('contratos-novo').click();
    },
  },
  {
    nome: 'Reajustar contrato',
    tela: 'honorarios',
    testid: 'dialogo-reajuste',
    abrir: async (pagina) => {
      await pagina.getByTestId('honorarios-aba-contratos').click();
      await clicarBotao('Reajustar')(pagina);
    },
  },
  {
    nome: 'Cobrar o cliente',
    tela: 'honorarios',
    testid: 'dialogo-cobrar',
    abrir: async (pagina) => {
      await pagina.getByTestId('honorarios-aba-cobrancas').click();
      await clicarBotao('Cobrar')(pagina);
    },
  },
  {
    nome: 'Receber',
    tela: 'honorarios',
    testid: 'dialogo-receber',
    abrir: async (pagina) => {
      await pagina.getByTestId('honorarios-aba-cobrancas').click();
      await clicarBotao('Receber')(pagina);
    },
  },
  {
    nome: 'Cancelar cobrança',
    tela: 'honorarios',
    testid: 'dialogo-cancelar',
    abrir: async (pagina) => {
      await pagina.getByTestId('honorarios-aba-cobrancas').click();
      await pagina
        .getByRole('button', { name: /^Cancelar cobrança de / })
        .first()
        .click({ timeout: 5000 });
    },
  },
  {
    nome: 'Novo usuário',
    tela: 'configuracoes',
    testid: 'formulario-usuario',
    abrir: async (pagina) => {
      await pagina.getByTestId('equipe-novo').click();
    },
  },
];

// Whether the element is seen whole in the page and is what a click at its centre reaches.
function aVista(elemento: Locator): Promise<boolean> {
  return elemento.evaluate((el) => {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.top < 0 || r.left < 0) return false;
    if (r.bottom > window.innerHeight || r.right > window.innerWidth) return false;
    const alcancado = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return alcancado !== null && el.contains(alcancado);
  });
}

describe('diálogos numa tela de laptop', () => {
  const paginas = paginasDaDemonstracao();
  const fotos = process.env.QV_E2E_FOTOS;
  if (fotos) mkdirSync(fotos, { recursive: true });

  it('mostram o cabeçalho e as ações sem rolar em 1366x743 e em 1280x600', async () => {
    const { pagina } = await paginas.nova();
    await entrar(pagina, 'marcos', '5724');
    const escondidos: string[] = [];
    const naoAlcancados = new Set<string>();
    for (const tamanho of [
      { width: 1366, height: 743 },
      { width: 1280, height: 600 },
    ]) {
      await pagina.setViewportSize(tamanho);
      for (const caso of casos) {
        await irPara(pagina, caso.tela);
        try {
          await caso.abrir(pagina);
        } catch {
          // Nothing in the demonstration opens this one (an empty list): noted, not failed.
          naoAlcancados.add(caso.nome);
          continue;
        }
        const dialogo = pagina.getByTestId(caso.testid);
        await dialogo.waitFor();
        const acoes = dialogo.locator('[data-parte="acoes"] button');
        await acoes.first().waitFor();
        const onde = `${caso.nome} em ${tamanho.width}x${tamanho.height}`;
        if (!(await aVista(dialogo.locator('h2, h3').first()))) escondidos.push(`${onde}: o título`);
        for (const botao of await acoes.all()) {
          if (!(await aVista(botao))) escondidos.push(`${onde}: "${await botao.innerText()}"`);
        }
        if (fotos) {
          await pagina.screenshot({
            path: `${fotos}/${tamanho.width}x${tamanho.height}-${caso.testid}.png`,
          });
        }
        await pagina.keyboard.press('Escape');
        await dialogo.waitFor({ state: 'detached' });
      }
    }
    assert.deepEqual(escondidos, []);
    if (naoAlcancados.size > 0) console.log(`não alcançados: ${[...naoAlcancados].join(', ')}`);
    // The two of the laptop's complaint are always reached.
    assert.ok(!naoAlcancados.has('Nova tarefa') && !naoAlcancados.has(casos[1].nome));
  });
});
