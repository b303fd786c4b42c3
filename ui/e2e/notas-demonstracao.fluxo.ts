// The fiscal notes screen in a real browser against the program in demonstration mode: importing
// XML files (one refused with its reason), the list with its counters and filters, a note's
// detail with its items, and the DANFSe of an NFS-e, first without the generator (the
// installation text) and then with a stand-in generator of our own (a Go WebAssembly module
// built here with Debian's Go toolchain), whose PDF is downloaded under the note's key.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import type { Page } from 'playwright-core';

import {
  aguardar,
  chamadasDe,
  entrar,
  irPara,
  paginasDaDemonstracao,
  semChamadasPendentes,
  texto,
  textos,
  type Chamada,
} from './navegador.ts';
import { chaveNfse, xmlNfe, xmlNfse } from './notas-xml.ts';

const executar = promisify(execFile);

// Demonstration clients: a software house (issuer of the NF-e) and a food distributor (provider
// of the NFS-e).
const CODICE = '29641857000172';
const VALE_VERDE = '50276184000195';

interface Gerador {
  pasta: string;
  wasm: string;
  loader: string;
}

// Builds the stand-in generator with the Go toolchain (GOOS=js GOARCH=wasm) into a temporary
// folder, with that toolchain's loader beside it.
async function construirGerador(): Promise<Gerador> {
  const pasta = await mkdtemp(path.join(tmpdir(), 'quorvel-danfse-'));
  const fonte = path.join(path.dirname(fileURLToPath(import.meta.url)), 'danfse-falso', 'main.go');
  const ambiente = { ...process.env, GOOS: 'js', GOARCH: 'wasm', GOCACHE: path.join(pasta, 'cache') };
  const wasm = path.join(pasta, 'danfse.wasm');
  await executar('go', ['build', '-o', wasm, fonte], { env: ambiente, cwd: pasta });
  const { stdout } = await executar('go', ['env', 'GOROOT'], { env: ambiente });
  return { pasta, wasm, loader: path.join(stdout.trim(), 'misc', 'wasm', 'wasm_exec.js') };
}

// Serves the stand-in in place of the generator the installation lacks.
async function servirGerador(pagina: Page, gerador: Gerador): Promise<void> {
  const [wasm, loader] = await Promise.all([readFile(gerador.wasm), readFile(gerador.loader)]);
  await pagina.context().route('**/danfse/danfse.wasm', (rota) =>
    rota.fulfill({ status: 200, contentType: 'application/wasm', body: wasm }),
  );
  await pagina.context().route('**/danfse/wasm_exec.js', (rota) =>
    rota.fulfill({ status: 200, contentType: 'text/javascript', body: loader }),
  );
}

async function listaPronta(pagina: Page, chamadas: Chamada[], antes: number): Promise<void> {
  await aguardar(() => chamadasDe(chamadas, 'notas_listar').length > antes, 'a lista é pedida');
  await semChamadasPendentes(pagina, chamadas);
}

describe('notas fiscais na demonstração', () => {
  const paginas = paginasDaDemonstracao();
  let gerador: Gerador;

  before(async () => {
    gerador = await construirGerador();
  });
  after(async () => {
    await paginas.fechar();
    if (gerador) await rm(gerador.pasta, { recursive: true, force: true });
  });

  it('importa, lista, filtra, abre a nota e baixa o DANFSe', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await entrar(p, 'juliana', '9361');
    await irPara(p, 'notas');
    await listaPronta(p, chamadas, 0);
    assert.equal(await texto(p.getByRole('heading', { level: 1 })), 'Notas fiscais');

    let antes = chamadasDe(chamadas, 'notas_listar').length;
    await p.getByTestId('notas-arquivos').setInputFiles([
      { name: 'nfe.xml', mimeType: 'text/xml', buffer: Buffer.from(xmlNfe({ emitente: CODICE, destinatario: VALE_VERDE, numero: 1234 })) },
      { name: 'quebrado.xml', mimeType: 'text/xml', buffer: Buffer.from('<a>') },
      { name: 'nfse.xml', mimeType: 'text/xml', buffer: Buffer.from(xmlNfse({ prestador: VALE_VERDE, tomador: CODICE, numero: 45 })) },
    ]);
    await listaPronta(p, chamadas, antes);
    assert.equal(await texto(p.getByTestId('notas-importacao-resumo')), '2 notas importadas · 1 recusadas');
    assert.deepEqual(await textos(p.getByTestId('notas-recusada')), [
      'quebrado.xml: O arquivo não é um XML de NF-e, NFC-e ou NFS-e nacional: XML malformado.',
    ]);
    assert.equal(await p.getByTestId('notas-tabela').locator('tbody tr').count(), 2);
    assert.equal(await texto(p.getByTestId('notas-total')), 'Notas no cofre2');

    // The search waits for the last key and matches the number.
    antes = chamadasDe(chamadas, 'notas_listar').length;
    await p.getByTestId('notas-busca').fill('1234');
    await listaPronta(p, chamadas, antes);
    assert.equal(chamadasDe(chamadas, 'notas_listar').length, antes + 1);
    assert.deepEqual(
      await textos(p.getByTestId('notas-tabela').locator('tbody tr td:first-child button')),
      ['NF-e 1.234'],
    );
    antes = chamadasDe(chamadas, 'notas_listar').length;
    await p.getByTestId('notas-busca').fill('');
    await listaPronta(p, chamadas, antes);

    // A shorter window with the list scrolled down: the list must come back just so.
    await p.setViewportSize({ width: 1366, height: 560 });
    const area = p.getByTestId('area-da-tela');
    const rolagem = await area.evaluate((e) => {
      e.scrollTop = e.scrollHeight;
      return e.scrollTop;
    });
    assert.ok(rolagem > 0, 'a lista rola');

    // The NFS-e's detail, which opens at the top.
    const linha = p.getByTestId('notas-tabela').locator('tbody tr', { hasText: 'NFS-e 45' });
    await linha.locator('button').click();
    await p.getByTestId('detalhe-titulo').waitFor();
    assert.equal(await area.evaluate((e) => e.scrollTop), 0);
    const chave = chaveNfse(VALE_VERDE, 45);
    assert.equal(await texto(p.getByTestId('detalhe-titulo')), 'NFS-e 45');
    assert.match(await texto(p.getByTestId('detalhe-chave')), new RegExp(`^Chave ${chave} · município 3509502/.* · competência 01/03/2026$`));
    assert.deepEqual(await textos(p.getByTestId('item-1').locator('td').nth(0)), [
      '1. Serviço de testeCódigo de tributação nacional 01.05.01',
    ]);
    assert.equal(await texto(p.getByTestId('item-1-conferencia')), 'A conferir');

    // Without the generator: the installation text.
    await p.getByTestId('detalhe-danfse').click();
    await p.getByTestId('detalhe-danfse-erro').waitFor({ timeout: 30_000 });
    assert.equal(
      await texto(p.getByTestId('detalhe-danfse-erro')),
      'O gerador de DANFSe da Receita Federal não foi encontrado nesta instalação. Fale com o suporte da Telmaris.',
    );

    // With the stand-in: the PDF is downloaded under the note's key.
    await servirGerador(p, gerador);
    const baixado = p.waitForEvent('download', { timeout: 60_000 });
    await p.getByTestId('detalhe-danfse').click();
    const download = await baixado;
    assert.equal(download.suggestedFilename(), `DANFSe-${chave}.pdf`);
    const conteudo = await readFile((await download.path())!, 'latin1');
    assert.match(conteudo, /^%PDF-1\.4\n% DANFSe de teste\nstc=0 canhoto\n/);
    assert.equal(await p.getByTestId('detalhe-danfse-erro').count(), 0);
    assert.equal(await texto(p.getByTestId('detalhe-danfse')), 'Gerar DANFSe (PDF)');

    // Back to the list, as it was.
    antes = chamadasDe(chamadas, 'notas_listar').length;
    await p.getByTestId('detalhe-voltar').click();
    await p.getByTestId('notas-tabela').waitFor();
    assert.equal(await area.evaluate((e) => e.scrollTop), rolagem);
    await p.setViewportSize({ width: 1366, height: 768 });
    assert.equal(await texto(p.getByTestId('notas-importacao-resumo')), '2 notas importadas · 1 recusadas');
    assert.equal(chamadasDe(chamadas, 'notas_listar').length, antes);
    await paginas.fechar();
  });
});
