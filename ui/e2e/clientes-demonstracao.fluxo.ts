// The day's dashboard and the clients screen in a real browser against the program in
// demonstration mode (its fictitious office with three team members and fifteen clients, and
// obligations whose states depend on today). Signed in as the demonstration's coordinator.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import type { Page, Request } from 'playwright-core';

import {
  cabecalhoDaPlanilha,
  cnpjValido,
  linhaDaPlanilha,
  somarDias,
  textoCsv,
} from './dados.ts';
import {
  aguardar,
  barraSemRolagem,
  chamadasDe,
  digitarRapido,
  entrar,
  irPara,
  paginasDaDemonstracao,
  semChamadasPendentes,
  texto,
  textos,
  valoresPartidos,
  valorPelaPagina,
} from './navegador.ts';

const COORDENADOR = { login: 'marcos', senha: '5724', nome: 'Marcos Teixeira' };

interface LinhaAgenda {
  id: number;
  vencimento: string;
  atrasada: boolean;
  situacao: string;
  obrigacao: string;
  cliente: string;
  responsavel: string | null;
}

// The legal names in the clients table, in order.
async function clientesDaTabela(pagina: Page): Promise<string[]> {
  return textos(pagina.locator('[data-testid^="cliente-abrir-"]'));
}

// Waits until the clients table shows exactly `nomes`.
async function esperarClientes(pagina: Page, nomes: string[], mensagem: string): Promise<void> {
  await aguardar(
    async () => JSON.stringify(await clientesDaTabela(pagina)) === JSON.stringify(nomes),
    `${mensagem}: ${JSON.stringify(nomes)}`,
  );
}

describe('painel do dia e clientes na demonstração', () => {
  const paginas = paginasDaDemonstracao();

  it('a entrada da demonstração sugere os usuários e leva ao painel do dia', async () => {
    const { pagina: p } = await paginas.nova();
    await p.getByTestId('entrada').waitFor();
    assert.equal(await texto(p.getByTestId('entrada-escritorio')), 'Contabilidade Horizonte');
    const dica = await texto(p.getByText('Ao sair do computador, clique em Sair.'));
    assert.match(dica, /marcos\b.*\b5724\b/);
    assert.match(dica, /juliana\b.*\b9361\b/);

    await entrar(p, COORDENADOR.login, COORDENADOR.senha);
    assert.equal(await p.getByTestId('area-da-tela').getAttribute('data-tela'), 'painel');
    assert.equal(
      await texto(p.getByTestId('pilula-demonstracao')),
      'Modo demonstração · dados fictícios',
    );
    await paginas.fechar();
  });

  it('o painel mostra os contadores, os prazos que pedem atenção e a carteira', async () => {
    const { pagina: p } = await paginas.nova();
    await p.getByTestId('painel-do-dia').waitFor();
    assert.match(
      await texto(p.getByTestId('painel-saudacao')),
      /^(Bom dia|Boa tarde|Boa noite), Marcos$/,
    );
    assert.match(
      await texto(p.getByTestId('painel-data')),
      /^[A-ZÀ-Ú][a-zà-ú-]+, \d{1,2} de [a-zç]+ de \d{4}$/,
    );

    // The counters, against the program's own summaries.
    await aguardar(
      async () => (await texto(p.getByTestId('painel-card-atrasadas-valor'))) !== '—',
      'o resumo das obrigações chega',
    );
    const resumo = await valorPelaPagina<{
      hoje: string;
      atrasadas: number;
      minhas_atrasadas: number;
      vencem_hoje: number;
      proximos_7_dias: number;
    }>(p, 'obrigacoes_resumo');
    const valor = (card: string) => texto(p.getByTestId(`painel-card-${card}-valor`));
    const linha = (card: string) => texto(p.getByTestId(`painel-card-${card}-linha`));
    assert.ok(resumo.atrasadas > 0, 'a demonstração tem obrigações atrasadas');
    assert.equal(await valor('atrasadas'), String(resumo.atrasadas));
    assert.equal(await linha('atrasadas'), `${resumo.minhas_atrasadas} sob sua responsabilidade`);
    assert.equal(await valor('proximos'), String(resumo.vencem_hoje + resumo.proximos_7_dias));
    assert.equal(await linha('proximos'), `${resumo.vencem_hoje} vencem hoje`);
    await aguardar(
      async () => (await valor('ativos')) !== '—',
      'o resumo dos clientes chega',
    );
    assert.equal(await valor('ativos'), '15');
    assert.equal(await linha('ativos'), '0 inativos');
    assert.equal(await valor('sem-responsavel'), '2');
    assert.equal(await linha('sem-responsavel'), 'defina quem cuida de cada cliente');
    assert.match(
      (await p.getByTestId('painel-card-atrasadas-valor').getAttribute('class')) ?? '',
      /text-destructive/,
    );

    // The attention list: the overdue rows, then those due in the next 7 days, at most 8.
    await aguardar(
      async () => (await p.getByTestId('painel-atencao-linha').count()) > 0,
      'a lista de atenção chega',
    );
    const atrasadas = await valorPelaPagina<LinhaAgenda[]>(p, 'obrigacoes_listar', {
      filtro: { so_atrasadas: true },
      minhas: false,
    });
    const proximas = await valorPelaPagina<LinhaAgenda[]>(p, 'obrigacoes_listar', {
      filtro: {
        de: resumo.hoje,
        ate: somarDias(resumo.hoje, 7),
        situacoes: ['pendente', 'em_andamento'],
      },
      minhas: false,
    });
    const esperadas = [...atrasadas, ...proximas].slice(0, 8);
    const linhas = p.getByTestId('painel-atencao-linha');
    const ids = await linhas.evaluateAll((ls) => ls.map((l) => Number(l.getAttribute('data-id'))));
    assert.deepEqual(
      ids,
      esperadas.map((l) => l.id),
    );
    for (const [i, esperada] of esperadas.entries()) {
      const [, mes, dia] = esperada.vencimento.split('-');
      const marcador = esperada.atrasada
        ? 'Atrasada'
        : esperada.situacao === 'em_andamento'
          ? 'Em andamento'
          : 'A fazer';
      assert.equal(
        await texto(linhas.nth(i)),
        `${dia}/${mes}${esperada.obrigacao} · ${esperada.cliente}` +
          `${esperada.responsavel ?? 'Sem responsável'}${marcador}`,
      );
    }

    // The clients by regime, the largest group first, bars relative to it.
    const regimes = p.locator(
      '[data-testid^="painel-regime-"]:not([data-testid^="painel-regime-barra-"])',
    );
    assert.deepEqual(await textos(regimes), [
      'Simples Nacional6',
      'Lucro Presumido3',
      'Lucro Real2',
      'Imune / isenta1',
      'MEI1',
      'Pessoa física1',
      'Simples híbrido1',
    ]);
    const largura = (regime: string) =>
      p
        .getByTestId(`painel-regime-barra-${regime}`)
        .evaluate((e) => (e as HTMLElement).style.width);
    assert.equal(await largura('simples_nacional'), '100%');
    assert.equal(await largura('lucro_presumido'), '50%');

    // The cards and the link open their screens.
    await p.getByTestId('painel-ver-agenda').click();
    await p.locator('[data-testid="area-da-tela"][data-tela="obrigacoes"]').waitFor();
    await irPara(p, 'painel');
    await p.getByTestId('painel-card-ativos').click();
    await p.locator('[data-testid="area-da-tela"][data-tela="clientes"]').waitFor();
    await paginas.fechar();
  });

  it('a busca de clientes sai 250 ms depois da última tecla; respostas velhas não valem', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await irPara(p, 'clientes');
    await aguardar(
      async () => (await texto(p.getByTestId('clientes-resumo'))) !== 'Carteira do escritório',
      'o resumo da carteira chega',
    );
    assert.equal(
      await texto(p.getByTestId('clientes-resumo')),
      '15 ativos · 0 inativos · 2 sem responsável',
    );
    await aguardar(async () => (await clientesDaTabela(p)).length === 15, 'os 15 clientes');
    // At the window's size (1366 × 768) the coordinator's sidebar does not scroll and no short
    // value of the table (regime and annex, city, responsible, status) is broken across lines.
    assert.equal(await barraSemRolagem(p), true);
    assert.deepEqual(await valoresPartidos(p.getByTestId('clientes-tabela')), []);
    const nomes = await clientesDaTabela(p);
    assert.equal(nomes[0], 'Associação de Moradores do Jardim das Palmeiras');
    assert.equal(await p.getByTestId('clientes-paginacao').count(), 0);
    assert.deepEqual(await textos(p.getByTestId('clientes-tabela').locator('th')), [
      'Cliente',
      'CNPJ / CPF',
      'Regime',
      'Município',
      'Responsável',
      'Situação',
    ]);
    // A row: trade name under the legal name, masked CNPJ with letters, regime, city, person.
    const importadora = p.locator('tr', { hasText: 'Importadora Porto Atlântico S.A.' });
    assert.deepEqual(await textos(importadora.locator('td')), [
      'Importadora Porto Atlântico S.A.Porto Atlântico',
      'R7.Q4M.2X9/0001-61',
      'Lucro Real',
      'São Paulo/SP',
      'Juliana Prado',
      'Ativo',
    ]);
    const pessoa = p.locator('tr', { hasText: 'Helena Duarte Campos' });
    assert.equal(await texto(pessoa.locator('td').nth(1)), '274.839.160-87');
    const semResponsavel = await textos(p.locator('tbody tr').locator('td:nth-child(5)'));
    assert.equal(semResponsavel.filter((t) => t === 'Sem responsável').length, 2);

    // Quick typing sends one search, 250 ms after the last key.
    const antes = chamadasDe(chamadas, 'clientes_listar').length;
    const busca = p.getByTestId('clientes-busca');
    // The moment of each keystroke, taken in the page.
    await busca.evaluate((campo) =>
      campo.addEventListener('input', () => {
        campo.dataset.ultimaTecla = String(Date.now());
      }),
    );
    await digitarRapido(busca, 'Dourado');
    await esperarClientes(p, ['Panificadora Pão Dourado Ltda'], 'a busca acha a padaria');
    const buscas = chamadasDe(chamadas, 'clientes_listar').slice(antes);
    assert.deepEqual(
      buscas.map((c) => c.args),
      [{ busca: 'Dourado', regime: null, ativo: true, responsavelId: null, pagina: 0 }],
    );
    const ultimaTecla = Number(await busca.getAttribute('data-ultima-tecla'));
    assert.ok(
      buscas[0].em - ultimaTecla >= 245,
      `a busca saiu ${buscas[0].em - ultimaTecla} ms depois da última tecla`,
    );

    // A reply that arrives after a newer search is dropped.
    let soltar = () => {};
    const solta = new Promise<void>((r) => {
      soltar = r;
    });
    let velho: Request | null = null;
    await p.route('**/comando', async (rota) => {
      const corpo = JSON.parse(rota.request().postData() ?? '{}') as {
        comando?: string;
        args?: { busca?: string };
      };
      if (corpo.comando !== 'clientes_listar' || corpo.args?.busca !== 'Mercearia') {
        await rota.continue();
        return;
      }
      velho = rota.request();
      const resposta = await rota.fetch();
      await solta;
      await rota.fulfill({ response: resposta });
    });
    await busca.fill('Mercearia');
    await aguardar(() => velho !== null, 'a busca velha sai');
    await busca.fill('Escola');
    await esperarClientes(p, ['Escola Pequenos Saberes Ltda'], 'a busca nova é mostrada');
    const respostaVelha = p.waitForResponse((r) => r.request() === velho);
    soltar();
    await respostaVelha;
    await semChamadasPendentes(p, chamadas);
    assert.deepEqual(await clientesDaTabela(p), ['Escola Pequenos Saberes Ltda']);
    await p.unroute('**/comando');

    // No match with a search: "found" texts; the search set back shows everybody.
    await busca.fill('zzz nada assim');
    await p.getByTestId('clientes-vazio').getByText('Nenhum cliente encontrado').waitFor();
    await p.getByText('Mude a busca ou os filtros.').waitFor();
    await busca.fill('');
    await aguardar(
      async () => (await clientesDaTabela(p)).length === 15,
      'os 15 clientes de volta',
    );
    await paginas.fechar();
  });

  it('a lista filtra por regime, responsável e situação e tem páginas', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await irPara(p, 'clientes');
    await aguardar(async () => (await clientesDaTabela(p)).length === 15, 'os 15 clientes');

    await p.getByTestId('clientes-filtro-regime').selectOption({ label: 'Lucro Real' });
    await esperarClientes(
      p,
      ['Distribuidora de Alimentos Vale Verde S.A.', 'Importadora Porto Atlântico S.A.'],
      'os de lucro real',
    );
    await p.getByTestId('clientes-filtro-regime').selectOption({ label: 'Todos' });
    assert.deepEqual(await textos(p.getByTestId('clientes-filtro-responsavel').locator('option')), [
      'Todos',
      'Marcos Teixeira',
      'Juliana Prado',
      'Rafael Moreira',
    ]);
    await p.getByTestId('clientes-filtro-responsavel').selectOption({ label: 'Juliana Prado' });
    await aguardar(async () => (await clientesDaTabela(p)).length === 5, 'os 5 da Juliana');
    const pessoas = await textos(p.locator('tbody tr').locator('td:nth-child(5)'));
    assert.deepEqual([...new Set(pessoas)], ['Juliana Prado']);
    await p.getByTestId('clientes-filtro-responsavel').selectOption({ label: 'Todos' });

    // No inactive client: with no search, regime or person the "none registered" texts.
    await p.getByTestId('clientes-filtro-situacao').selectOption({ label: 'Inativos' });
    const vazio = p.getByTestId('clientes-vazio');
    await vazio.getByText('Nenhum cliente cadastrado').waitFor();
    await vazio
      .getByText(
        'Cadastre o primeiro cliente pelo CNPJ ou importe a carteira inteira de uma planilha.',
      )
      .waitFor();
    await p.getByTestId('clientes-filtro-situacao').selectOption({ label: 'Todos' });
    await aguardar(async () => (await clientesDaTabela(p)).length === 15, 'todos os 15');
    const ultimo = chamadasDe(chamadas, 'clientes_listar').at(-1)!;
    assert.equal(ultimo.args.ativo, null);

    // Forty more clients make two pages of 50.
    const linhas = [cabecalhoDaPlanilha];
    for (let n = 1; n <= 40; n += 1) {
      const numero = String(n).padStart(2, '0');
      linhas.push(
        linhaDaPlanilha({
          cnpj: cnpjValido(n),
          razao: `Cliente Gerado ${numero} Ltda`,
          regime: 'Simples Nacional',
          anexo: '1',
          cidade: 'Campinas',
          uf: 'SP',
        }),
      );
    }
    const importados = await valorPelaPagina<{ incluidos: number }>(p, 'clientes_importar', {
      conteudo: textoCsv(linhas),
    });
    assert.equal(importados.incluidos, 40);
    await irPara(p, 'clientes');
    const textoDaPagina = p.getByTestId('clientes-pagina-texto');
    await aguardar(async () => (await textoDaPagina.count()) > 0, 'a barra de páginas');
    assert.equal(await texto(textoDaPagina), '1–50 de 55');
    assert.equal(await clientesDaTabela(p).then((n) => n.length), 50);
    const anterior = p.getByTestId('clientes-pagina-anterior');
    const proxima = p.getByTestId('clientes-pagina-proxima');
    assert.equal(await anterior.isDisabled(), true);
    assert.equal(await proxima.isDisabled(), false);
    await proxima.click();
    await aguardar(
      async () => (await texto(textoDaPagina)) === '51–55 de 55',
      'a segunda página',
    );
    await aguardar(async () => (await clientesDaTabela(p)).length === 5, 'os 5 da segunda página');
    assert.equal(await proxima.isDisabled(), true);
    assert.equal(await anterior.isDisabled(), false);

    // A search from the second page starts again at the first.
    await p.getByTestId('clientes-busca').fill('Cliente Gerado');
    await aguardar(
      async () => (await clientesDaTabela(p)).length === 40,
      'os 40 gerados numa página só',
    );
    assert.equal(chamadasDe(chamadas, 'clientes_listar').at(-1)!.args.pagina, 0);
    assert.equal(await p.getByTestId('clientes-paginacao').count(), 0);
    await paginas.fechar();
  });

  it('a ficha mostra o cadastro, as obrigações, as exceções e a situação', async () => {
    const { pagina: p } = await paginas.nova();
    await irPara(p, 'clientes');
    await p.getByTestId('clientes-busca').fill('Mercearia');
    await esperarClientes(p, ['Mercearia Dona Cida Ltda'], 'a busca acha a mercearia');
    await p.getByRole('button', { name: 'Mercearia Dona Cida Ltda' }).click();
    const ficha = p.getByTestId('ficha-cliente');
    await p.getByTestId('ficha-titulo').waitFor();
    const id = Number(await ficha.getAttribute('data-cliente'));
    assert.equal(await texto(p.getByTestId('ficha-titulo')), 'Mercearia Dona Cida LtdaAtivo');
    assert.equal(
      await texto(p.getByTestId('ficha-linha')),
      'CNPJ 61.384.927/0001-67 · Simples Nacional · Anexo I · Hortolândia/SP',
    );
    const abas = p.getByRole('tablist', { name: 'Partes da ficha' }).getByRole('tab');
    assert.deepEqual(await textos(abas), [
      'Resumo',
      'Obrigações',
      'Notas fiscais',
      'Documentos',
      'Honorários',
      'Reforma tributária',
    ]);
    assert.deepEqual(await textos(p.getByTestId('ficha-cadastro').locator('dd')), [
      'Mercearia Dona Cida Ltda',
      'Mercearia Dona Cida',
      'Simples Nacional',
      '4712-1/00',
      '—',
      '—',
    ]);
    const endereco = await textos(p.getByTestId('ficha-endereco').locator('dd'));
    assert.equal(endereco[1], 'Hortolândia/SP');
    assert.equal(endereco[4], '(19) 99271-6650');
    assert.deepEqual((await textos(p.getByTestId('ficha-atendimento').locator('dd'))).slice(0, 2), [
      'Rafael Moreira',
      '02/01/2023',
    ]);

    // A tab of a later module.
    await p.getByTestId('ficha-aba-honorarios').click();
    await p.getByText('Esta parte da ficha chega junto com o módulo de honorários.').waitFor();

    // The client's obligations: all of them, without the client column.
    await p.getByTestId('ficha-aba-obrigacoes').click();
    const tabela = p.getByTestId('tabela-obrigacoes-cliente');
    await tabela.waitFor();
    const doCliente = await valorPelaPagina<LinhaAgenda[]>(p, 'obrigacoes_listar', {
      filtro: { cliente_id: id },
      minhas: false,
    });
    assert.ok(doCliente.length > 0);
    const idsNaTela = () =>
      tabela
        .locator('tbody tr')
        .evaluateAll((ls) =>
          ls.map((l) => Number(l.getAttribute('data-testid')?.split('-').at(-1))),
        );
    assert.deepEqual(await idsNaTela(), doCliente.map((l) => l.id));
    assert.deepEqual(await textos(tabela.locator('th')), [
      'Vencimento',
      'Obrigação',
      'Competência',
      'Responsável',
      'Situação',
      'Ações',
    ]);

    // Dispensing an open one for good: the reason is required, then it becomes an exception.
    const aberta = doCliente.find((l) => ['pendente', 'em_andamento'].includes(l.situacao));
    assert.ok(aberta, 'o cliente tem uma obrigação em aberto');
    await p.getByTestId(`obrigacao-abrir-${aberta.id}`).click();
    const dialogo = p.getByRole('dialog', { name: `${aberta.obrigacao} — ${aberta.cliente}` });
    await dialogo.waitFor();
    assert.deepEqual(await textos(dialogo.locator('fieldset label')), [
      'Em andamento',
      'Entregue',
      'Dispensada',
    ]);
    assert.equal(await p.getByTestId('baixa-escolha-entregue').isChecked(), true);
    await p.getByTestId('baixa-escolha-dispensada').check();
    await dialogo.getByText('Motivo da dispensa').waitFor();
    await p.getByTestId('baixa-nao-gerar-mais').check();
    await p.getByTestId('baixa-salvar').click();
    assert.equal(
      await texto(p.getByTestId('baixa-erro')),
      'Para dispensar, explique o motivo (ex.: cliente sem funcionários).',
    );
    await p.getByTestId('baixa-observacao').fill('Cliente entrega por conta própria');
    await p.getByTestId('baixa-salvar').click();
    await dialogo.waitFor({ state: 'detached' });
    const excecoes = p.getByTestId('cliente-excecoes');
    await excecoes.waitFor();
    await excecoes
      .getByRole('heading', { name: 'Obrigações que não são geradas para este cliente' })
      .waitFor();
    const modelo = (await valorPelaPagina<{ modelo_id: number; modelo: string }[]>(
      p,
      'obrigacoes_excecoes',
      { clienteId: id },
    ))[0];
    assert.equal(
      await texto(p.getByTestId(`cliente-excecao-${modelo.modelo_id}`).locator('p')),
      `${modelo.modelo} · Cliente entrega por conta própria`,
    );
    const dispensada = tabela.getByTestId(`obrigacao-linha-${aberta.id}`);
    await aguardar(
      async () => (await texto(dispensada)).includes('Dispensada'),
      'a obrigação aparece dispensada',
    );

    // A closed one offers only "Reabrir", with who closed it and why.
    await p.getByTestId(`obrigacao-abrir-${aberta.id}`).click();
    await dialogo.waitFor();
    assert.deepEqual(await textos(dialogo.locator('fieldset label')), ['Reabrir']);
    assert.match(
      await texto(p.getByTestId('baixa-info')),
      /^Dispensada por .+\. Motivo: Cliente entrega por conta própria$/,
    );
    await p.getByTestId('baixa-salvar').click();
    await dialogo.waitFor({ state: 'detached' });
    await aguardar(
      async () => !(await texto(dispensada)).includes('Dispensada'),
      'a obrigação reaberta',
    );

    // "Voltar a gerar" removes the exception.
    await p.getByTestId(`cliente-excecao-remover-${modelo.modelo_id}`).click();
    await excecoes.waitFor({ state: 'detached' });
    assert.deepEqual(
      await valorPelaPagina(p, 'obrigacoes_excecoes', { clienteId: id }),
      [],
    );

    // Deactivating: confirmed, the list (default filter) no longer has the client.
    await p.getByTestId('ficha-aba-resumo').click();
    await p.getByTestId('ficha-situacao').click();
    const confirmacao = p.getByRole('dialog', { name: 'Confirmar situação do cliente' });
    await confirmacao
      .getByText(
        'Inativar este cliente? Ele sai da lista principal e das próximas obrigações, mas o histórico fica guardado.',
      )
      .waitFor();
    await p.getByTestId('ficha-confirmacao-sim').click();
    await confirmacao.waitFor({ state: 'detached' });
    assert.equal(await texto(p.getByTestId('ficha-titulo')), 'Mercearia Dona Cida LtdaInativo');
    assert.equal(await texto(p.getByTestId('ficha-situacao')), 'Reativar');
    await p.getByTestId('ficha-voltar').click();
    await aguardar(
      async () =>
        (await texto(p.getByTestId('clientes-resumo'))).startsWith('54 ativos · 1 inativos'),
      'o resumo conta o inativo',
    );
    await aguardar(async () => (await clientesDaTabela(p)).length === 50, 'a primeira página');
    assert.ok(!(await clientesDaTabela(p)).includes('Mercearia Dona Cida Ltda'));

    // And back.
    await p.getByTestId('clientes-filtro-situacao').selectOption({ label: 'Inativos' });
    await esperarClientes(p, ['Mercearia Dona Cida Ltda'], 'o inativo');
    await p.getByRole('button', { name: 'Mercearia Dona Cida Ltda' }).click();
    await p.getByTestId('ficha-situacao').click();
    await p.getByText('Reativar este cliente?', { exact: false }).waitFor();
    await p.getByTestId('ficha-confirmacao-sim').click();
    await aguardar(
      async () => (await texto(p.getByTestId('ficha-titulo'))) === 'Mercearia Dona Cida LtdaAtivo',
      'o cliente reativado',
    );
    await paginas.fechar();
  });
});
