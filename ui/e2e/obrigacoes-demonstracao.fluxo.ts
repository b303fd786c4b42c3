// The obligations screen in a real browser against the program in demonstration mode: the
// agenda's periods and filters, completing an obligation, generating a competência by hand and
// the models tab. Signed in as the demonstration's coordinator, who may do all of it.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import type { Page } from 'playwright-core';

import { dataDaTela, somarDias, ultimoDiaDoMes } from './dados.ts';
import {
  aguardar,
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
  type Chamada,
} from './navegador.ts';

interface Resumo {
  hoje: string;
  atrasadas: number;
  minhas_atrasadas: number;
  vencem_hoje: number;
  proximos_7_dias: number;
  entregues_no_mes: number;
}

interface LinhaAgenda {
  id: number;
  vencimento: string;
  atrasada: boolean;
  situacao: string;
  obrigacao: string;
  cliente: string;
  responsavel: string | null;
  protocolo: string | null;
  observacao: string | null;
  competencia: string;
}

// What the agenda shows of each row: id, due date, client column, responsible and pill.
interface LinhaNaTela {
  id: number;
  vencimento: string;
  atrasada: boolean;
  esfera: string;
  cliente: string;
  responsavel: string;
  situacao: string;
}

async function linhasDaAgenda(pagina: Page): Promise<LinhaNaTela[]> {
  const linhas = pagina.getByTestId('tabela-obrigacoes').locator('tbody tr');
  const brutas = await linhas.evaluateAll((ls) =>
    ls.map((l) => {
      const celulas = Array.from(l.querySelectorAll('td'));
      return {
        id: Number(l.getAttribute('data-testid')?.split('-').at(-1)),
        atrasada: l.getAttribute('data-atrasada') === 'sim',
        celulas: celulas.map((c) => c.textContent ?? ''),
        esfera: celulas[1]?.querySelectorAll('span')[1]?.textContent ?? '',
        pilula: celulas[5]?.querySelector('span')?.textContent ?? '',
      };
    }),
  );
  return brutas.map((b) => ({
    id: b.id,
    vencimento: dataDaTela(b.celulas[0]),
    atrasada: b.atrasada,
    esfera: b.esfera.trim(),
    cliente: b.celulas[2].trim(),
    responsavel: b.celulas[4].trim(),
    situacao: b.pilula.trim(),
  }));
}

// Waits until the agenda has answered the last `obrigacoes_listar` the page sent.
async function agendaPronta(pagina: Page, chamadas: Chamada[], antes: number): Promise<void> {
  await aguardar(
    () => chamadasDe(chamadas, 'obrigacoes_listar').length > antes,
    'a agenda pede a lista',
  );
  await semChamadasPendentes(pagina, chamadas);
  await aguardar(
    async () =>
      (await pagina.getByTestId('agenda-carregando').count()) === 0 &&
      ((await pagina.getByTestId('tabela-obrigacoes').count()) > 0 ||
        (await pagina.getByTestId('agenda-vazio').count()) > 0),
    'a agenda mostra a lista',
  );
}

describe('obrigações na demonstração', () => {
  const paginas = paginasDaDemonstracao();

  it('a agenda mostra o resumo e os cinco períodos com o que cada um cobre', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await entrar(p, 'marcos', '5724');
    await irPara(p, 'obrigacoes');
    await p
      .getByText(
        'Prazos de todos os clientes, gerados todo mês a partir dos modelos. Quem cuida de cada um vem do cadastro do cliente.',
      )
      .waitFor();
    await p.getByTestId('agenda-resumo').waitFor();
    await agendaPronta(p, chamadas, 0);
    // At the window's size the obligation names and the responsible stay on one line.
    assert.deepEqual(await valoresPartidos(p.getByTestId('tabela-obrigacoes')), []);
    const resumo = await valorPelaPagina<Resumo>(p, 'obrigacoes_resumo');
    const { hoje } = resumo;

    // The four cards.
    const card = (nome: string) => texto(p.getByTestId(`agenda-card-${nome}`));
    const [ano, mes, dia] = hoje.split('-');
    assert.equal(
      await card('atrasadas'),
      `Atrasadas${resumo.atrasadas}${resumo.minhas_atrasadas} sob sua responsabilidade`,
    );
    assert.equal(await card('hoje'), `Vencem hoje${resumo.vencem_hoje}${dia}/${mes}/${ano}`);
    assert.equal(await card('semana'), `Próximos 7 dias${resumo.proximos_7_dias}em aberto`);
    assert.equal(
      await card('entregues'),
      `Entregues no mês${resumo.entregues_no_mes}com recibo ou protocolo`,
    );

    const periodo = p.getByTestId('agenda-periodo');
    assert.equal(await periodo.inputValue(), 'semana');
    assert.deepEqual(await textos(periodo.locator('option')), [
      'Atrasadas',
      'Próximos 7 dias',
      'Este mês',
      'Próximo mês',
      'Tudo em aberto',
    ]);
    const abertas = ['A fazer', 'Em andamento', 'Atrasada'];

    // Next 7 days: today and the seven after it, open ones only; as many as the dashboard's
    // "next 7 days" counter adds up.
    let linhas = await linhasDaAgenda(p);
    assert.equal(linhas.length, resumo.vencem_hoje + resumo.proximos_7_dias);
    const ate = somarDias(hoje, 7);
    for (const l of linhas) {
      assert.ok(l.vencimento >= hoje && l.vencimento <= ate, `${l.vencimento} na semana`);
      assert.ok(abertas.includes(l.situacao), `${l.situacao} em aberto`);
      assert.equal(l.atrasada, false);
    }
    assert.deepEqual(
      chamadasDe(chamadas, 'obrigacoes_listar').at(-1)!.args,
      {
        filtro: { de: hoje, ate, situacoes: ['pendente', 'em_andamento'], esfera: null, busca: '' },
        minhas: false,
      },
    );

    // Overdue: every row overdue, as many as the summary counts.
    let antes = chamadasDe(chamadas, 'obrigacoes_listar').length;
    await periodo.selectOption('atrasadas');
    await agendaPronta(p, chamadas, antes);
    linhas = await linhasDaAgenda(p);
    assert.equal(linhas.length, resumo.atrasadas);
    for (const l of linhas) {
      assert.equal(l.atrasada, true);
      assert.equal(l.situacao, 'Atrasada');
      assert.ok(l.vencimento < hoje);
    }

    // This month: every situation, due in this month.
    antes = chamadasDe(chamadas, 'obrigacoes_listar').length;
    await periodo.selectOption('mes');
    await agendaPronta(p, chamadas, antes);
    linhas = await linhasDaAgenda(p);
    const inicioDoMes = `${hoje.slice(0, 7)}-01`;
    for (const l of linhas) {
      assert.ok(l.vencimento >= inicioDoMes && l.vencimento <= ultimoDiaDoMes(hoje));
    }
    const filtroDoMes = { de: inicioDoMes, ate: ultimoDiaDoMes(hoje), esfera: null, busca: '' };
    assert.deepEqual(chamadasDe(chamadas, 'obrigacoes_listar').at(-1)!.args.filtro, filtroDoMes);
    const doMes = await valorPelaPagina<LinhaAgenda[]>(p, 'obrigacoes_listar', {
      filtro: filtroDoMes,
      minhas: false,
    });
    assert.deepEqual(
      linhas.map((l) => l.id),
      doMes.map((l) => l.id),
    );
    // Delivered ones too, with their pill.
    assert.equal(
      linhas.filter((l) => l.situacao === 'Entregue').length,
      doMes.filter((l) => l.situacao === 'entregue').length,
    );

    // Next month: from its first day to its last.
    antes = chamadasDe(chamadas, 'obrigacoes_listar').length;
    await periodo.selectOption('proximo_mes');
    await agendaPronta(p, chamadas, antes);
    const inicioDoProximo = somarDias(ultimoDiaDoMes(hoje), 1);
    assert.deepEqual(chamadasDe(chamadas, 'obrigacoes_listar').at(-1)!.args.filtro, {
      de: inicioDoProximo,
      ate: ultimoDiaDoMes(inicioDoProximo),
      esfera: null,
      busca: '',
    });
    for (const l of await linhasDaAgenda(p)) {
      assert.ok(l.vencimento >= inicioDoProximo && l.vencimento <= ultimoDiaDoMes(inicioDoProximo));
    }

    // Everything open: no delivered or dispensed row, the overdue ones included.
    antes = chamadasDe(chamadas, 'obrigacoes_listar').length;
    await periodo.selectOption('todas_abertas');
    await agendaPronta(p, chamadas, antes);
    linhas = await linhasDaAgenda(p);
    for (const l of linhas) assert.ok(abertas.includes(l.situacao), `${l.situacao} em aberto`);
    assert.equal(linhas.filter((l) => l.atrasada).length, resumo.atrasadas);

    // The sphere, the search and "Só as minhas" narrow the list.
    antes = chamadasDe(chamadas, 'obrigacoes_listar').length;
    await p.getByTestId('agenda-esfera').selectOption({ label: 'Federal' });
    await agendaPronta(p, chamadas, antes);
    const federais = await linhasDaAgenda(p);
    assert.ok(federais.length > 0);
    for (const l of federais) assert.equal(l.esfera, 'Federal');
    await p.getByTestId('agenda-esfera').selectOption({ label: 'Todas' });

    antes = chamadasDe(chamadas, 'obrigacoes_listar').length;
    await digitarRapido(p.getByTestId('agenda-busca'), 'Pão Dourado');
    await agendaPronta(p, chamadas, antes);
    await aguardar(
      async () =>
        (await linhasDaAgenda(p)).every((l) => l.cliente === 'Panificadora Pão Dourado Ltda'),
      'só a padaria',
    );
    const buscas = chamadasDe(chamadas, 'obrigacoes_listar')
      .slice(antes)
      .map((c) => (c.args.filtro as { busca: string }).busca);
    assert.deepEqual(buscas.slice(1), []);
    assert.deepEqual(buscas, ['Pão Dourado']);
    await p.getByTestId('agenda-busca').fill('');

    antes = chamadasDe(chamadas, 'obrigacoes_listar').length;
    await p.getByTestId('agenda-minhas').check();
    await agendaPronta(p, chamadas, antes);
    assert.equal(chamadasDe(chamadas, 'obrigacoes_listar').at(-1)!.args.minhas, true);
    const minhas = await linhasDaAgenda(p);
    assert.ok(minhas.length > 0);
    for (const l of minhas) assert.equal(l.responsavel, 'Marcos Teixeira');
    await p.getByTestId('agenda-minhas').uncheck();

    // The cards choose their periods.
    await p.getByTestId('agenda-card-atrasadas').click();
    assert.equal(await periodo.inputValue(), 'atrasadas');
    await p.getByTestId('agenda-card-entregues').click();
    assert.equal(await periodo.inputValue(), 'mes');
    await p.getByTestId('agenda-card-hoje').click();
    assert.equal(await periodo.inputValue(), 'semana');
    await paginas.fechar();
  });

  it('a baixa registra a entrega com o recibo e o andamento, e o resumo acompanha', async () => {
    const { pagina: p, chamadas } = await paginas.nova('?tela=obrigacoes');
    await agendaPronta(p, chamadas, 0);
    let antes = chamadasDe(chamadas, 'obrigacoes_listar').length;
    await p.getByTestId('agenda-periodo').selectOption('todas_abertas');
    await agendaPronta(p, chamadas, antes);
    const [primeira, segunda] = await linhasDaAgenda(p);
    assert.ok(primeira && segunda, 'há obrigações em aberto');
    const linha = (await valorPelaPagina<LinhaAgenda[]>(p, 'obrigacoes_listar', {
      filtro: { situacoes: ['pendente', 'em_andamento'] },
      minhas: false,
    })).find((l) => l.id === primeira.id)!;

    await p.getByTestId(`obrigacao-abrir-${primeira.id}`).click();
    const dialogo = p.getByRole('dialog', { name: `${linha.obrigacao} — ${linha.cliente}` });
    await dialogo.waitFor();
    const [ano, mes, dia] = linha.vencimento.split('-');
    const [ac, mc] = linha.competencia.split('-');
    assert.equal(
      await texto(dialogo.locator('p').first()),
      `${linha.cliente} · competência ${mc}/${ac} · vence ${dia}/${mes}/${ano}`,
    );
    assert.equal(await p.getByTestId('baixa-escolha-entregue').isChecked(), true);
    await dialogo.getByText('Recibo ou protocolo (opcional)').waitFor();
    await dialogo.getByText('Observação (opcional)').waitFor();
    // "Cancelar" changes nothing.
    await p.getByTestId('baixa-cancelar').click();
    await dialogo.waitFor({ state: 'detached' });
    assert.equal(chamadasDe(chamadas, 'obrigacao_baixar').length, 0);

    await p.getByTestId(`obrigacao-abrir-${primeira.id}`).click();
    await p.getByTestId('baixa-protocolo').fill('  REC-2024-001  ');
    await p.getByTestId('baixa-observacao').fill('Enviado pelo portal');
    antes = chamadasDe(chamadas, 'obrigacoes_listar').length;
    await p.getByTestId('baixa-salvar').click();
    await dialogo.waitFor({ state: 'detached' });
    assert.deepEqual(chamadasDe(chamadas, 'obrigacao_baixar')[0].args, {
      id: primeira.id,
      baixa: {
        situacao: 'entregue',
        protocolo: 'REC-2024-001',
        observacao: 'Enviado pelo portal',
        nao_gerar_mais: false,
      },
    });
    // The agenda starts again (new summary and list); the delivered one left "everything open".
    await aguardar(
      () => chamadasDe(chamadas, 'obrigacoes_resumo').length >= 2,
      'o resumo é lido de novo',
    );
    await agendaPronta(p, chamadas, antes);
    await aguardar(
      async () => !(await linhasDaAgenda(p)).some((l) => l.id === primeira.id),
      'a entregue sai do que está em aberto',
    );
    const gravada = (await valorPelaPagina<LinhaAgenda[]>(p, 'obrigacoes_listar', {
      filtro: { situacoes: ['entregue'] },
      minhas: false,
    })).find((l) => l.id === primeira.id);
    assert.equal(gravada?.protocolo, 'REC-2024-001');
    assert.equal(gravada?.observacao, 'Enviado pelo portal');
    const resumo = await valorPelaPagina<Resumo>(p, 'obrigacoes_resumo');
    assert.equal(
      await texto(p.getByTestId('agenda-card-entregues-valor')),
      String(resumo.entregues_no_mes),
    );

    // "Em andamento" on another one.
    await p.getByTestId(`obrigacao-abrir-${segunda.id}`).click();
    await p.getByTestId('baixa-escolha-em_andamento').check();
    assert.equal(await p.getByTestId('baixa-protocolo').count(), 0);
    antes = chamadasDe(chamadas, 'obrigacoes_listar').length;
    await p.getByTestId('baixa-salvar').click();
    await agendaPronta(p, chamadas, antes);
    assert.deepEqual(chamadasDe(chamadas, 'obrigacao_baixar')[1].args, {
      id: segunda.id,
      baixa: { situacao: 'em_andamento', protocolo: null, observacao: null, nao_gerar_mais: false },
    });
    const emAndamento = await valorPelaPagina<LinhaAgenda[]>(p, 'obrigacoes_listar', {
      filtro: { situacoes: ['em_andamento'] },
      minhas: false,
    });
    assert.ok(emAndamento.some((l) => l.id === segunda.id));
    // Its pill: "Em andamento", or "Atrasada" when it is overdue.
    const pilula = (await linhasDaAgenda(p)).find((l) => l.id === segunda.id)?.situacao;
    assert.equal(pilula, segunda.atrasada ? 'Atrasada' : 'Em andamento');
    await paginas.fechar();
  });

  it('a geração manual cria a competência seguinte uma vez só', async () => {
    const { pagina: p, chamadas } = await paginas.nova('?tela=obrigacoes');
    await agendaPronta(p, chamadas, 0);
    const resumo = await valorPelaPagina<Resumo>(p, 'obrigacoes_resumo');
    const geracao = p.getByTestId('agenda-geracao');
    await geracao
      .getByText(
        'O mês atual e o anterior são gerados sozinhos. Use para adiantar um mês ou incluir clientes novos numa competência passada. O que já existe não é duplicado.',
      )
      .waitFor();
    const competencia = p.getByTestId('agenda-competencia');
    assert.equal(await competencia.inputValue(), resumo.hoje.slice(0, 7));
    const sucesso = p.getByTestId('agenda-sucesso');

    // Generates `mes` and waits for its message and for the agenda to start again (the month
    // input goes back to the current month then).
    const gerar = async (mes: string) => {
      const resumosAntes = chamadasDe(chamadas, 'obrigacoes_resumo').length;
      const listasAntes = chamadasDe(chamadas, 'obrigacoes_listar').length;
      await competencia.fill(mes);
      await p.getByTestId('agenda-gerar').click();
      await aguardar(
        () => chamadasDe(chamadas, 'obrigacoes_resumo').length > resumosAntes,
        'a agenda recomeça depois da geração',
      );
      await agendaPronta(p, chamadas, listasAntes);
      assert.equal(await competencia.inputValue(), resumo.hoje.slice(0, 7));
      return texto(sucesso);
    };

    // The current month exists already.
    const nadaNovo = 'Nada novo: essa competência já estava gerada.';
    assert.equal(await gerar(resumo.hoje.slice(0, 7)), nadaNovo);

    // The next one is new, once.
    const proxima = somarDias(ultimoDiaDoMes(resumo.hoje), 1).slice(0, 7);
    const [ano, mes] = proxima.split('-');
    assert.match(
      await gerar(proxima),
      new RegExp(`^[1-9]\\d* obrigações criadas para a competência ${mes}/${ano}\\.$`),
    );
    assert.equal(await gerar(proxima), nadaNovo);

    // Out of the permitted range: the back end's sentence in the error line.
    await competencia.fill(`${Number(resumo.hoje.slice(0, 4)) - 5}-01`);
    await p.getByTestId('agenda-gerar').click();
    await p.getByTestId('agenda-erro').waitFor();
    assert.equal(
      await texto(p.getByTestId('agenda-erro')),
      'Gere só competências entre 2 anos atrás e 1 ano à frente.',
    );
    await paginas.fechar();
  });

  it('a aba de modelos cria, edita, desliga e liga um modelo', async () => {
    const { pagina: p } = await paginas.nova('?tela=obrigacoes');
    await p.getByTestId('obrigacoes-aba-modelos').click();
    await p.getByTestId('modelos-tabela').waitFor();
    await p
      .getByText(
        'Os modelos que vêm prontos são sugestões. Confira os dias com a legislação atual e ajuste. ICMS e ISS vêm desligados porque o dia muda por estado e município.',
      )
      .waitFor();
    const modelos = await valorPelaPagina<{ id: number; nome: string; ativo: boolean }[]>(
      p,
      'modelos_listar',
    );
    const linhas = p.getByTestId('modelos-tabela').locator('tbody tr');
    assert.equal(await linhas.count(), modelos.length);
    assert.deepEqual(await textos(p.getByTestId('modelos-tabela').locator('th')), [
      'Obrigação',
      'Prazo',
      'Regimes',
      'Situação',
      'Ações',
    ]);
    const das = modelos.find((m) => m.nome === 'DAS (Simples Nacional)')!;
    const linhaDas = await textos(p.getByTestId(`modelo-linha-${das.id}`).locator('td'));
    assert.equal(linhaDas[0], 'DAS (Simples Nacional)Federal · mensal');
    assert.match(linhaDas[1], /^Dia 20 do mês seguinte, adia se não for dia útil/);
    assert.equal(linhaDas[2], 'Simples Nacional, Simples híbrido');
    assert.equal(linhaDas[3], 'Ligado');

    // A new annual municipal model, refused first for a business day past 23.
    await p.getByTestId('modelos-novo').click();
    const form = p.getByRole('form', { name: 'Novo modelo' });
    await form.getByRole('heading', { name: 'Novo modelo de obrigação' }).waitFor();
    assert.equal(await p.getByTestId('modelo-esfera').inputValue(), 'municipal');
    assert.equal(await p.getByTestId('modelo-dia').inputValue(), '10');
    await p.getByTestId('modelo-nome').fill('Taxa de licença de funcionamento');
    await p.getByTestId('modelo-periodicidade').selectOption('anual');
    assert.equal(await p.getByTestId('modelo-mes-referencia').inputValue(), '12');
    await p.getByTestId('modelo-mes-referencia').selectOption({ label: 'Mar' });
    await p.getByTestId('modelo-dia').fill('24');
    await p.getByTestId('modelo-tipo-prazo').selectOption('dia_util');
    await form.getByText('Dia útil nº').waitFor();
    assert.equal(await p.getByTestId('modelo-ajuste').count(), 0);
    await p.getByTestId('modelo-ufs').fill('sp, rj');
    assert.equal(await p.getByTestId('modelo-ufs').inputValue(), 'SP, RJ');
    await p.getByTestId('modelo-regime-simples_nacional').check();
    await p.getByTestId('modelo-regime-mei').check();
    await p.getByTestId('modelo-salvar').click();
    await p.getByTestId('modelo-erro').waitFor();
    assert.equal(await texto(p.getByTestId('modelo-erro')), 'Dia útil deve ser de 1 a 23.');
    await p.getByTestId('modelo-dia').fill('5');
    await p.getByTestId('modelo-salvar').click();
    await form.waitFor({ state: 'detached' });

    const criado = (
      await valorPelaPagina<{ id: number; nome: string; regimes: string[]; ufs: string[] }[]>(
        p,
        'modelos_listar',
      )
    ).find((m) => m.nome === 'Taxa de licença de funcionamento')!;
    assert.ok(criado, 'o modelo foi gravado');
    const linhaNova = p.getByTestId(`modelo-linha-${criado.id}`);
    await linhaNova.waitFor();
    const celulas = await textos(linhaNova.locator('td'));
    assert.equal(
      celulas[0],
      'Taxa de licença de funcionamentoMunicipal · anual (competência de Mar) · criado pelo escritório',
    );
    assert.match(celulas[1], /dia útil/i);
    // The regimes and units as the program keeps them, in its order.
    const nomes: Record<string, string> = { mei: 'MEI', simples_nacional: 'Simples Nacional' };
    assert.deepEqual([...criado.regimes].sort(), ['mei', 'simples_nacional']);
    assert.deepEqual([...criado.ufs].sort(), ['RJ', 'SP']);
    assert.equal(
      celulas[2],
      `${criado.regimes.map((r) => nomes[r]).join(', ')}Só ${criado.ufs.join(', ')}`,
    );
    assert.equal(celulas[3], 'Ligado');

    // Switching off and on.
    await p.getByRole('button', { name: 'Desligar Taxa de licença de funcionamento' }).click();
    const situacao = () => texto(linhaNova.locator('td').nth(3));
    await aguardar(async () => (await situacao()) === 'Desligado', 'desligado');
    await p.getByRole('button', { name: 'Ligar Taxa de licença de funcionamento' }).click();
    await aguardar(async () => (await situacao()) === 'Ligado', 'ligado de novo');

    // Editing starts from the row; cancelling saves nothing; saving shows the new name.
    await p.getByRole('button', { name: 'Editar Taxa de licença de funcionamento' }).click();
    const edicao = p.getByRole('form', { name: 'Editar modelo' });
    await edicao.getByRole('heading', { name: 'Editar modelo' }).waitFor();
    assert.equal(
      await p.getByTestId('modelo-nome').inputValue(),
      'Taxa de licença de funcionamento',
    );
    assert.equal(await p.getByTestId('modelo-mes-referencia').inputValue(), '3');
    assert.equal(await p.getByTestId('modelo-ufs').inputValue(), criado.ufs.join(', '));
    assert.equal(await p.getByTestId('modelo-regime-mei').isChecked(), true);
    await p.getByTestId('modelo-cancelar').click();
    await p.getByTestId('modelos-tabela').waitFor();
    await p.getByRole('button', { name: 'Editar Taxa de licença de funcionamento' }).click();
    await p.getByTestId('modelo-nome').fill('Taxa de funcionamento');
    await p.getByTestId('modelo-tipo-prazo').selectOption('ultimo_dia_util');
    assert.equal(await p.getByTestId('modelo-dia').count(), 0);
    await p.getByTestId('modelo-salvar').click();
    await edicao.waitFor({ state: 'detached' });
    await aguardar(
      async () =>
        (await texto(linhaNova.locator('td').first())).startsWith('Taxa de funcionamento'),
      'o nome novo na lista',
    );
    assert.match(await texto(linhaNova.locator('td').nth(1)), /^Último dia útil/);

    // Back to the agenda: it starts again with the default period.
    await p.getByTestId('obrigacoes-aba-agenda').click();
    await p.getByTestId('agenda').waitFor();
    assert.equal(await p.getByTestId('agenda-periodo').inputValue(), 'semana');
    await paginas.fechar();
  });
});
