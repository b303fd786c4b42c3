// The interface in a real browser, served by the driver's HTTP mode: the page gets the same
// bridge as inside the program's window and runs as it runs there.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import type { Browser, Page } from 'playwright-core';

import {
  abrir,
  abrirNavegador,
  autorizar,
  chamarPelaPagina as chamar,
  novaPagina,
  semErrosDeScript,
} from './navegador.ts';
import { iniciarPrograma, type Programa } from './programa.ts';

const recusa = 'Esta janela do programa não pode fazer esta chamada.';

// The refusals that mean "nobody signed in", as the start-up reads them.
const ninguemNaGerencia =
  /Entre na gerência|sessão da gerência|Entre com seu usuário|sessão expirou/i;

// What the start-up should show, from the program's answers to the four start-up calls.
async function inicioEsperado(pagina: Page) {
  const [loja, info, gestao, precisaDono] = await Promise.all(
    ['obter_loja', 'info_app', 'gestao_situacao', 'instalacao_precisa_dono'].map((c) =>
      chamar(pagina, c),
    ),
  );
  const semNinguem = 'erro' in gestao && ninguemNaGerencia.test(String(gestao.erro));
  const recusas = [loja, info, semNinguem ? {} : gestao, precisaDono].flatMap((r) =>
    'erro' in r ? [r.erro] : [],
  );
  if (recusas.length > 0) return { tela: 'erro' as const, recusas };
  if (loja.ok === null) return { tela: 'instalacao-1' as const };
  if (precisaDono.ok === true) return { tela: 'instalacao-2' as const };
  return { tela: semNinguem || gestao.ok === null ? ('entrada' as const) : ('moldura' as const) };
}

describe('interface servida pelo driver', () => {
  let navegador: Browser;
  let programa: Programa;

  before(async () => {
    [programa, navegador] = await Promise.all([iniciarPrograma(), abrirNavegador()]);
  });

  after(async () => {
    await navegador?.close();
    await programa?.encerrar();
  });

  it('entra uma vez pelo endereço de entrada, sem que a página veja o token', async () => {
    const primeira = await novaPagina(navegador);
    const segunda = await novaPagina(navegador);
    try {
      // Without the cookie nothing is served.
      const semCookie = await primeira.pagina.goto(programa.endereco);
      assert.equal(semCookie?.status(), 401);

      await primeira.pagina.goto(programa.entrada);
      assert.equal(new URL(primeira.pagina.url()).pathname, '/');
      assert.deepEqual(await chamar(primeira.pagina, 'info_app'), {
        ok: { versao: '1.0.0', demonstracao: false },
      });
      const visivel = await primeira.pagina.evaluate(
        () => document.cookie + document.documentElement.outerHTML,
      );
      assert.ok(!visivel.includes(programa.token), 'o token não aparece para a página');

      // The entry address works once only.
      const outraVez = await segunda.pagina.goto(programa.entrada);
      assert.equal(outraVez?.status(), 403);
    } finally {
      await primeira.contexto.close();
      await segunda.contexto.close();
    }
  });

  it('chama info_app pela ponte', async () => {
    const { contexto, pagina } = await novaPagina(navegador);
    try {
      await autorizar(pagina, programa);
      await pagina.goto(programa.endereco);
      assert.deepEqual(await chamar(pagina, 'info_app'), {
        ok: { versao: '1.0.0', demonstracao: false },
      });
    } finally {
      await contexto.close();
    }
  });

  it('roda como na janela principal: a ponte, o rótulo e a política, sem erro', async () => {
    const { contexto, pagina, mensagens } = await novaPagina(navegador);
    try {
      await abrir(pagina, programa);
      const ambiente = await pagina.evaluate(() => ({
        ponte: typeof window.webkit?.messageHandlers?.quorvel?.postMessage,
        janela: window.__quorvel_janela,
      }));
      assert.deepEqual(ambiente, { ponte: 'function', janela: 'main' });
      semErrosDeScript(mensagens);
    } finally {
      await contexto.close();
    }
  });

  it('mostra o início que as respostas do programa pedem', async () => {
    const { contexto, pagina } = await novaPagina(navegador);
    try {
      await abrir(pagina, programa);
      const esperado = await inicioEsperado(pagina);
      if (esperado.tela === 'erro') {
        const titulo = await pagina.getByRole('alert').getByRole('heading').textContent();
        assert.ok(esperado.recusas.includes(titulo), `título da tela de erro: ${titulo}`);
        await pagina.getByText('Feche e abra o programa. Se continuar, chame o suporte:').waitFor();
      } else if (esperado.tela === 'instalacao-1') {
        await pagina.getByText('Como seu escritório se chama?').waitFor();
      } else if (esperado.tela === 'instalacao-2') {
        await pagina.getByText('Crie o usuário do sócio').waitFor();
      } else if (esperado.tela === 'entrada') {
        await pagina.getByRole('button', { name: 'Entrar' }).waitFor();
      }
    } finally {
      await contexto.close();
    }
  });

  it('só faz o que a janela principal pode fazer', async () => {
    const { contexto, pagina } = await novaPagina(navegador);
    try {
      await autorizar(pagina, programa);
      await pagina.goto(programa.endereco);
      assert.deepEqual(await chamar(pagina, 'plugin:window|start_dragging'), { erro: recusa });
      assert.deepEqual(await chamar(pagina, 'plugin:window|close'), { erro: recusa });
      assert.deepEqual(await chamar(pagina, 'comando_que_nao_existe'), { erro: recusa });
      assert.deepEqual(await chamar(pagina, 'plugin:event|listen', { evento: 'suporte-mudou' }), {
        ok: null,
      });
      assert.deepEqual(await chamar(pagina, 'plugin:window|set_title', { titulo: 'Quorvel' }), {
        ok: null,
      });
    } finally {
      await contexto.close();
    }
  });

  it('na instalação, o nome salvo do escritório vai para o título e o passo 2 segue', async () => {
    const { contexto, pagina } = await novaPagina(navegador);
    try {
      await abrir(pagina, programa);
      // A fresh data folder: no office and no user.
      assert.deepEqual(await inicioEsperado(pagina), { tela: 'instalacao-1' });
      assert.equal(await pagina.title(), 'Quorvel');
      await pagina.getByLabel('Nome fantasia do escritório').fill('Contábil Silva');
      await pagina.getByRole('button', { name: 'Continuar' }).click();
      await pagina.getByText('Crie o usuário do sócio').waitFor();
      assert.equal(await pagina.title(), 'Contábil Silva — Quorvel');
    } finally {
      await contexto.close();
    }
  });
});
