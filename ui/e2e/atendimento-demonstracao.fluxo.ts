// The service desk in a real browser against the program in demonstration mode: the month's
// requests generated and worked through with the message to the client, a delivery recorded,
// announced and confirmed, and the contact history. Links are checked by their address; a click
// on one is kept from leaving the page, so no mail program or WhatsApp is reached.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import type { Page } from 'playwright-core';

import {
  aguardar,
  chamadasDe,
  entrar,
  irPara,
  paginasDaDemonstracao,
  sair,
  semChamadasPendentes,
  texto,
  textos,
  valoresPartidos,
  type Chamada,
} from './navegador.ts';

const PADARIA = 'Panificadora Pão Dourado Ltda';

// Links keep their handlers (the contact is recorded) but the page never follows them.
async function segurarLinks(pagina: Page): Promise<void> {
  await pagina.evaluate(() => {
    document.addEventListener(
      'click',
      (evento) => {
        if ((evento.target as Element).closest('a[href]')) evento.preventDefault();
      },
      true,
    );
  });
}

async function pronto(pagina: Page, chamadas: Chamada[]): Promise<void> {
  await semChamadasPendentes(pagina, chamadas);
}

describe('atendimento na demonstração', () => {
  const paginas = paginasDaDemonstracao();

  it('gera o mês, marca documentos, cobra o cliente, registra e confirma uma entrega', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await entrar(p, 'marcos', '5724');
    await irPara(p, 'portal');
    await segurarLinks(p);
    await p.getByText('Documentos e mensagens', { exact: true }).first().waitFor();
    await p.getByTestId('atendimento-vazio').waitFor();
    const mes = await p.getByTestId('atendimento-mes').inputValue();
    const [ano, mm] = mes.split('-');

    // Month generation, twice.
    await p.getByTestId('atendimento-gerar').click();
    await p.getByText(`15 pedido(s) de ${mm}/${ano} criado(s).`).waitFor();
    await p.getByTestId('tabela-pedidos').waitFor();
    await pronto(p, chamadas);
    assert.equal(await p.getByTestId('tabela-pedidos').locator('tbody tr').count(), 15);
    assert.deepEqual(await valoresPartidos(p.getByTestId('tabela-pedidos')), []);
    assert.equal(await texto(p.getByTestId('atendimento-card-pendencia-valor')), '15');
    await p.getByTestId('atendimento-gerar').click();
    await p.getByText(`Todos os clientes ativos já têm pedido de ${mm}/${ano}.`).waitFor();

    // The bakery's request: tick a document, dispense one, ask one more.
    await p.getByTestId('atendimento-busca').fill('pão dourado');
    await aguardar(
      async () => (await p.getByTestId('tabela-pedidos').locator('tbody tr').count()) === 1,
      'a busca acha a padaria',
    );
    await p.getByRole('button', { name: `Abrir documentos de ${PADARIA}` }).click();
    const dialogo = p.getByTestId('dialogo-pedido');
    await dialogo.getByRole('checkbox', { name: 'Extratos bancários do mês' }).click();
    await dialogo.getByText(/^Recebido em /).waitFor();
    await dialogo.getByRole('button', { name: 'Contratos e boletos novos não se aplica' }).click();
    await dialogo.getByRole('button', { name: 'Voltar a pedir Contratos e boletos novos' }).waitFor();
    await dialogo.getByTestId('dialogo-pedido-nome').fill('Balancete assinado');
    await dialogo.getByTestId('dialogo-pedido-acrescentar').click();
    await aguardar(
      async () =>
        (await texto(dialogo.getByTestId('dialogo-pedido-subtitulo'))) ===
        `${PADARIA} · mês de ${mm}/${ano} · 1 de 6 recebidos`,
      'o subtítulo conta o que chegou',
    );

    // The message lists the pending documents, in order; the WhatsApp link carries it.
    const mensagem = await dialogo.getByTestId('compositor-texto').inputValue();
    assert.deepEqual(mensagem.split('\n'), [
      'Olá! Aqui é da Contabilidade Horizonte.',
      `Para fechar o mês de ${mm}/${ano}, ainda precisamos destes documentos:`,
      '- Notas fiscais de compra',
      '- Notas fiscais emitidas fora do sistema',
      '- Alterações da folha (admissões, férias, faltas)',
      '- Comprovantes de despesas e recibos',
      '- Balancete assinado',
      'Pode nos enviar por aqui mesmo? Obrigado!',
    ]);
    const whatsapp = dialogo.getByTestId('compositor-whatsapp');
    assert.equal(
      await whatsapp.getAttribute('href'),
      `https://wa.me/5519998123401?text=${encodeURIComponent(mensagem)}`,
    );
    assert.equal(await dialogo.getByTestId('compositor-email').count(), 0);
    await whatsapp.click();
    await dialogo.getByText('Contato registrado no histórico (WhatsApp).').waitFor();
    await dialogo
      .getByText(/^Este cliente já foi cobrado 1 vez\(es\) por este pedido; a última em /)
      .waitFor();
    await dialogo.getByRole('button', { name: 'Fechar' }).click();
    await pronto(p, chamadas);
    assert.match(
      await texto(p.getByTestId('tabela-pedidos').locator('tbody tr').first()),
      /Faltam 5 de 6cobrado 1× · última em \d\d\/\d\d\/\d{4}Marcar e cobrar$/,
    );

    // A delivery: recorded, announced by telephone, confirmed and undone.
    await p.getByTestId('atendimento-aba-entregas').click();
    await p.getByTestId('entregas-vazio').waitFor();
    await p.getByTestId('entrega-registrar').click();
    const registro = p.getByTestId('dialogo-entrega');
    await registro.getByTestId('entrega-confirmar-registro').click();
    await registro.getByText('Escolha o cliente.').waitFor();
    await registro.getByTestId('entrega-cliente-busca').fill('pão dourado');
    await aguardar(
      async () => (await registro.getByTestId('entrega-cliente').locator('option').count()) === 2,
      'a busca de clientes acha a padaria',
    );
    await registro.getByTestId('entrega-cliente').selectOption({ label: PADARIA });
    await registro.getByTestId('entrega-titulo').fill('DAS do mês');
    await registro.getByTestId('entrega-valor').fill('abc');
    await registro.getByTestId('entrega-confirmar-registro').click();
    await registro.getByText('Valor inválido.').waitFor();
    await registro.getByTestId('entrega-valor').fill('1.234,5');
    await registro.getByTestId('entrega-vencimento').fill(`${ano}-${mm}-20`);
    await registro.getByTestId('entrega-confirmar-registro').click();
    await p.getByText('Entrega registrada. Use "Avisar" para mandar a mensagem ao cliente.').waitFor();
    const registrada = chamadasDe(chamadas, 'entrega_registrar').at(-1)!.args;
    assert.deepEqual(registrada.entrega, {
      cliente_id: 1,
      titulo: 'DAS do mês',
      competencia: mes,
      vencimento: `${ano}-${mm}-20`,
      valor: 123450,
      canal: 'whatsapp',
      observacao: '',
    });
    const linha = p.getByTestId('tabela-entregas').locator('tbody tr').first();
    await linha.getByText('Aguardando o cliente').waitFor();
    assert.match(await texto(linha), new RegExp(`vence 20/${mm}/${ano} · R\\$ 1\\.234,50`));
    assert.deepEqual(await valoresPartidos(p.getByTestId('tabela-entregas')), []);

    await linha.getByRole('button', { name: 'Avisar' }).click();
    const aviso = p.getByTestId('dialogo-aviso');
    assert.deepEqual((await aviso.getByTestId('compositor-texto').inputValue()).split('\n'), [
      'Olá! Aqui é da Contabilidade Horizonte.',
      `Enviamos: DAS do mês (vencimento em 20/${mm}/${ano}, valor de R$ 1.234,50).`,
      'Por favor, confirme o recebimento respondendo esta mensagem. Obrigado!',
    ]);
    await aviso.getByRole('button', { name: 'Falei por telefone' }).click();
    await aviso.getByText('Contato registrado no histórico (Telefone).').waitFor();
    await aviso.getByRole('button', { name: 'Fechar' }).click();

    await p.getByRole('button', { name: 'Cliente confirmou DAS do mês' }).click();
    await p.getByText('Confirmação do cliente registrada.').waitFor();
    await linha.getByText(/^Confirmou em /).waitFor();
    await aguardar(
      async () => (await texto(p.getByTestId('atendimento-card-entregas-valor'))) === '0',
      'o painel conta a entrega confirmada',
    );
    await p.getByRole('button', { name: 'Desfazer confirmação de DAS do mês' }).click();
    await p.getByText('Confirmação desfeita.').waitFor();
    await linha.getByText('Aguardando o cliente').waitFor();

    // The contact history: both contacts, newest first, and the client filter.
    await p.getByTestId('atendimento-aba-historico').click();
    await p.getByTestId('atendimento-historico').locator('li').first().waitFor();
    await pronto(p, chamadas);
    const cartoes = p.getByTestId('atendimento-historico').locator('li');
    assert.deepEqual(
      (await textos(cartoes.locator('p:first-child'))).slice(0, 2),
      ['Entrega: DAS do mês', `Pedido de documentos de ${mm}/${ano}`],
    );
    assert.match(await texto(cartoes.nth(1)), /· WhatsApp · .* · por marcos/);
    await p.getByTestId('historico-cliente-busca').fill('Códice');
    await aguardar(
      async () => (await p.getByTestId('historico-cliente').locator('option').count()) === 2,
      'a busca de clientes acha a Códice',
    );
    await p.getByTestId('historico-cliente').selectOption({ label: 'Códice Sistemas Ltda' });
    await p.getByTestId('historico-vazio').waitFor();
    assert.deepEqual(chamadasDe(chamadas, 'contatos_listar').at(-1)!.args, { clienteId: 2 });
    await sair(p);
    await paginas.fechar();
  });

  it('quem não configura o atendimento vê a lista do mês sem botões', async () => {
    const { pagina: p } = await paginas.nova();
    await entrar(p, 'rafael', '6159');
    await irPara(p, 'portal');
    const lista = p.getByTestId('documentos-padrao');
    await lista.locator('summary').click();
    await lista.getByText('Só o coordenador e o sócio alteram esta lista.').waitFor();
    assert.equal(await lista.locator('button').count(), 0);
    await sair(p);
    await paginas.fechar();
  });
});
