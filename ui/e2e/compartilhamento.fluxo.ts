// Remote support end to end in a real browser, against the real program and the fake maker's
// platform (its support function, its realtime socket and its test routes for the attendant):
// requests found by the hourly and the 20 s checks (the page's clock advanced) and by the
// socket's notice; acceptance shares a canvas in place of the screen with an attendant's page
// in a browser context of its own, whose answer comes back through the program's polls; the
// data channel carries the attendant's requests; and each way of ending leaves the client
// stopped. The program's pushed event can't reach a page in the driver's HTTP mode, so the page
// learns what the program did through the Part's own polls.

import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';

import type { Page } from 'playwright-core';

import {
  argumentosDoCompartilhamento,
  novoAtendente,
  PEDIDO,
  pedirPeloCanal,
  primeiraVerificacao,
  rotaDeTeste,
  telaDeMentira,
  VENDO,
  type Atendente,
} from './atendente.ts';
import {
  aguardar,
  chamadasDe,
  paginasDeEscritorioNovo,
  plataformaDoArquivo,
  texto,
  valorPelaPagina,
  type PaginaDeTeste,
} from './navegador.ts';

// Request ids of the attendant, one per test.
const idDoPedido = (n: number) => `0190b2c4-1a2b-7c3d-8e4f-00000000000${n}`;

describe('compartilhamento da tela com o atendente', () => {
  const plataforma = plataformaDoArquivo();
  const paginas = paginasDeEscritorioNovo(
    () => ({ plataforma: plataforma(), tokenConfirmacao: 'tok-suporte' }),
    () => argumentosDoCompartilhamento(plataforma()),
  );

  before(async () => {
    // Remote support speaks for the office's confirmed account.
    const programa = paginas.programa();
    await programa.valor('backup_nuvem_pedir_codigo', { celular: '11987654321' });
    await programa.valor('backup_nuvem_confirmar', { celular: '11987654321', codigo: '123456' });
  });

  const pedir = (n: number) =>
    rotaDeTeste(plataforma(), '/teste/suporte/pedido', { id: idDoPedido(n) });

  // Accepts the request shown and connects the attendant: the banner shows he sees the screen.
  async function conectar(p: Page): Promise<Atendente> {
    await p.getByRole('button', { name: 'Aceitar' }).click();
    // Until the attendant answers, the banner waits for him.
    const faixa = p.getByTestId('faixa-texto');
    await p
      .getByText('Aguardando Bia da Telmaris, da Telmaris, conectar para ver esta tela…')
      .waitFor();
    const atendente = await novoAtendente(paginas.navegador(), plataforma());
    await atendente.atender();
    await aguardar(async () => (await texto(faixa)) === VENDO, 'o atendente conecta');
    return atendente;
  }

  // On a new page sharing its canvas, request `n` accepted and the attendant connected: runs
  // `atendimento`, then closes the attendant's page and the page.
  async function emAtendimento(
    n: number,
    atendimento: (aberta: PaginaDeTeste, atendente: Atendente) => Promise<void>,
  ): Promise<void> {
    const aberta = await paginas.nova('', telaDeMentira);
    await pedirPeloCanal(plataforma(), aberta.pagina, aberta.chamadas, idDoPedido(n));
    const atendente = await conectar(aberta.pagina);
    try {
      await atendimento(aberta, atendente);
    } finally {
      await atendente.fechar();
    }
    await paginas.fechar();
  }

  // Waits until the program's session is over.
  async function programaLivre(p: Page): Promise<void> {
    await aguardar(
      async () => (await valorPelaPagina<{ fase: string }>(p, 'suporte_situacao')).fase === 'livre',
      'o programa encerra o atendimento',
    );
  }

  it('acha o pedido na verificação de hora em hora e o perde na de 20 segundos', async () => {
    const { pagina: p, chamadas } = await paginas.nova('', (pagina) => pagina.clock.install());
    await primeiraVerificacao(chamadas);
    await pedir(1);
    await p.clock.fastForward('01:00:00');
    const pergunta = p.getByRole('alertdialog', { name: PEDIDO });
    await pergunta.waitFor();
    assert.match(await texto(pergunta), /A KX nunca liga pedindo acesso\./);

    // The attendant gives up: the next 20 s check takes the question away, without a message.
    await rotaDeTeste(plataforma(), '/teste/suporte/cancelar', {});
    await p.clock.fastForward('00:20');
    await pergunta.waitFor({ state: 'detached' });
    assert.equal(await p.getByTestId('suporte-mensagem').count(), 0);
    await paginas.fechar();
  });

  it('acha o pedido pelo aviso do canal de tempo real e o recusa', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await pedirPeloCanal(plataforma(), p, chamadas, idDoPedido(2));
    await p.getByRole('button', { name: 'Recusar' }).click();
    await p.getByRole('alertdialog', { name: PEDIDO }).waitFor({ state: 'detached' });
    await aguardar(
      () => chamadasDe(chamadas, 'suporte_recusar').some((c) => c.respondida),
      'a recusa chega ao programa',
    );
    assert.deepEqual(chamadasDe(chamadas, 'suporte_recusar').at(-1)?.args, { id: idDoPedido(2) });
    assert.equal(await p.getByTestId('suporte-mensagem').count(), 0);
    await paginas.fechar();
  });

  it('compartilha a tela, leva os pedidos do atendente e encerra pelo usuário', async () => {
    await emAtendimento(3, async ({ pagina: p, chamadas }, atendente) => {
      // The attendant sees the canvas and hears what was shared: a canvas is no whole monitor,
      // so the program can't hand him the mouse and the keyboard.
      await aguardar(async () => (await atendente.quadros()) > 0, 'o atendente vê a tela');
      const [ola] = (await atendente.recebidas()).map((m) => JSON.parse(m) as unknown);
      assert.deepEqual(ola, { t: 'ola', largura: 640, altura: 360, controlavel: false });
      const situacao = await valorPelaPagina<{ fase: string; atendente: string }>(
        p,
        'suporte_situacao',
      );
      assert.equal(situacao.fase, 'em_andamento');
      assert.equal(situacao.atendente, 'Bia da Telmaris');

      // Asked for control, the user is not asked: the attendant hears control is off at once.
      await atendente.enviar({ t: 'pedir_controle' });
      await aguardar(
        async () => (await atendente.recebidas()).includes('{"t":"controle","concedido":false}'),
        'o atendente ouve que não há controle',
      );
      assert.equal(await p.getByTestId('suporte-controle').count(), 0);

      // His input reaches the program exactly as he sent it (which injects nothing here).
      const tecla = '{"t":"tecla","code":"KeyA","a":"apertar"}';
      await atendente.enviar(JSON.parse(tecla));
      await aguardar(
        () => chamadasDe(chamadas, 'suporte_entrada').some((c) => c.args.mensagem === tecla),
        'a tecla do atendente chega ao programa',
      );

      await p.getByTestId('faixa-suporte').getByRole('button', { name: 'Encerrar' }).click();
      const mensagem = p.getByTestId('suporte-mensagem');
      await mensagem.waitFor();
      assert.match(
        await texto(mensagem),
        /Atendimento encerrado\. Ninguém mais está vendo a sua tela\./,
      );
      assert.equal(await p.getByTestId('faixa-suporte').count(), 0);
      // The attendant hears the farewell once the picture stopped.
      await aguardar(
        async () => (await atendente.recebidas()).includes('{"t":"fim"}'),
        'o atendente ouve o fim',
      );
      await programaLivre(p);
      await mensagem.getByRole('button', { name: 'Entendi' }).click();
      await mensagem.waitFor({ state: 'detached' });
    });
  });

  it('encerra quando o atendente encerra', async () => {
    await emAtendimento(4, async ({ pagina: p }, atendente) => {
      await atendente.enviar({ t: 'fim' });
      const mensagem = p.getByTestId('suporte-mensagem');
      await mensagem.waitFor();
      assert.match(
        await texto(mensagem),
        /O atendente encerrou o atendimento\. Ninguém mais está vendo a sua tela\./,
      );
      assert.equal(await p.getByTestId('faixa-suporte').count(), 0);
      await programaLivre(p);
    });
  });

  it('a janela da faixa mostra o atendimento e o encerra', async () => {
    await emAtendimento(5, async ({ pagina: p, contexto }, atendente) => {
      const janela = await contexto.newPage();
      await janela.goto(new URL('?janela=suporte-faixa', paginas.programa().endereco).toString());
      const faixa = janela.getByTestId('faixa-suporte');
      await faixa.waitFor();
      assert.equal(await faixa.getAttribute('data-flutuante'), 'sim');
      assert.equal(await texto(janela.getByTestId('faixa-texto')), VENDO);
      await janela.getByTestId('faixa-tempo').waitFor();

      await faixa.getByRole('button', { name: 'Encerrar' }).click();
      // The banner window empties at its next read; the main page's next status poll finds the
      // session over and stops sharing (in the program the pushed event comes first).
      await faixa.waitFor({ state: 'detached' });
      await aguardar(async () => atendente.canalFechado(), 'o atendente perde o canal', 20_000);
      await p.getByTestId('faixa-suporte').waitFor({ state: 'detached' });
      await p.getByTestId('suporte-mensagem').waitFor();
    });
  });
});
