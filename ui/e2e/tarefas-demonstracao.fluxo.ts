// The task board in a real browser against the program in demonstration mode: the workload
// cards, the dialog creating a task with its checklist, ticking steps, moving it across the board,
// concluding a weekly routine (its next task appears), reopening, cancelling with a reason, and an
// assistant who may only look at someone else's task.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import type { Page } from 'playwright-core';

import { dataNaTela, hojeDoEscritorio, somarDias } from './dados.ts';
import {
  aguardar,
  chamadasDe,
  chamarPelaPagina,
  entrar,
  irPara,
  paginasDaDemonstracao,
  sair,
  semChamadasPendentes,
  texto,
  textos,
  type Chamada,
} from './navegador.ts';

interface Tarefa {
  id: number;
  titulo: string;
  prazo: string | null;
  situacao: string;
}

// Waits until the board has answered every list it asked after `antes`.
async function quadroPronto(pagina: Page, chamadas: Chamada[], antes: number): Promise<void> {
  await aguardar(
    () => chamadasDe(chamadas, 'tarefas_listar').length > antes,
    'o quadro pede a lista',
  );
  await semChamadasPendentes(pagina, chamadas);
  await pagina.getByTestId('tarefas-quadro').waitFor();
}

async function tarefasPelaPagina(pagina: Page): Promise<Tarefa[]> {
  const resposta = await chamarPelaPagina(pagina, 'tarefas_listar', {
    filtro: { encerradas: true },
    minhas: false,
  });
  assert.ok('ok' in resposta, String(resposta.erro));
  return resposta.ok as Tarefa[];
}

// The titles of the cards of one column.
function titulosDaColuna(pagina: Page, coluna: string): Promise<string[]> {
  return textos(
    pagina.getByTestId(`tarefas-coluna-${coluna}`).locator('[data-testid^="tarefa-cartao-"] > span:first-child'),
  );
}

describe('quadro de tarefas na demonstração', () => {
  const paginas = paginasDaDemonstracao();

  it('cria, marca, move, conclui a rotina, reabre e cancela', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await entrar(p, 'marcos', '5724');
    await irPara(p, 'tarefas');
    await quadroPronto(p, chamadas, 0);
    assert.equal(await texto(p.getByRole('heading', { level: 1 })), 'Tarefas da equipe');
    assert.equal(await texto(p.getByTestId('carga-vazia')), 'Ninguém tem tarefa aberta.');
    assert.deepEqual(await textos(p.getByTestId('tarefas-quadro').locator('section > p')), [
      'Nenhuma tarefa aqui.',
      'Nenhuma tarefa aqui.',
      'Nada concluído nos últimos 30 dias.',
    ]);

    // A weekly routine due yesterday, held by the assistant, with two steps.
    const hoje = hojeDoEscritorio();
    const ontem = somarDias(hoje, -1);
    await p.getByTestId('tarefas-nova').click();
    const dialogo = p.getByTestId('dialogo-tarefa');
    assert.equal(await texto(dialogo.getByTestId('tarefa-titulo')), 'Nova tarefa');
    await dialogo.getByTestId('tarefa-campo-titulo').fill('Fechar a folha');
    await dialogo.getByTestId('tarefa-responsavel').selectOption({ label: 'Rafael Moreira' });
    await dialogo.getByTestId('tarefa-prioridade').selectOption('alta');
    await dialogo.getByTestId('tarefa-recorrencia').selectOption({ label: 'Toda semana' });
    await dialogo.getByTestId('tarefa-campo-passos').fill('Conferir ponto\n\n   Enviar    guia ');
    // A routine needs a due date: the program's refusal stays in the dialog.
    await dialogo.getByTestId('tarefa-acao-salvar').click();
    await dialogo.getByTestId('tarefa-erro').waitFor();
    assert.equal(
      await texto(dialogo.getByTestId('tarefa-erro')),
      'Tarefa que se repete precisa de prazo: é a partir dele que a próxima é criada.',
    );
    await dialogo.getByTestId('tarefa-prazo').fill(ontem);
    let antes = chamadasDe(chamadas, 'tarefas_listar').length;
    await dialogo.getByTestId('tarefa-acao-salvar').click();
    await quadroPronto(p, chamadas, antes);
    assert.equal(await dialogo.count(), 0);
    assert.equal(await texto(p.getByTestId('tarefas-sucesso')), 'Tarefa criada.');

    const [folha] = await tarefasPelaPagina(p);
    const cartao = p.getByTestId(`tarefa-cartao-${folha.id}`);
    assert.equal(await cartao.getAttribute('data-atrasada'), 'sim');
    assert.deepEqual(await textos(cartao.locator(':scope > span')), [
      'Fechar a folha',
      `Atrasada · ${dataNaTela(ontem)}Rafael Moreira0/2repete`,
      'Prioridade alta',
    ]);
    assert.deepEqual(await titulosDaColuna(p, 'a_fazer'), ['Fechar a folha']);
    const cargas = p.getByTestId('tarefas-carga').locator('button');
    assert.deepEqual(await textos(cargas), [
      'Rafael Moreira1 abertas · 0 em andamento1 atrasadas · 0 para esta semana',
    ]);

    // The workload card filters by its person; a second click goes back to the whole team.
    antes = chamadasDe(chamadas, 'tarefas_listar').length;
    await cargas.first().click();
    await quadroPronto(p, chamadas, antes);
    assert.equal(await cargas.first().getAttribute('aria-pressed'), 'true');
    const filtro = chamadasDe(chamadas, 'tarefas_listar').at(-1)!.args.filtro as {
      responsavel_id: number | null;
    };
    assert.equal(typeof filtro.responsavel_id, 'number');
    antes = chamadasDe(chamadas, 'tarefas_listar').length;
    await cargas.first().click();
    await quadroPronto(p, chamadas, antes);
    assert.equal(await cargas.first().getAttribute('aria-pressed'), 'false');

    // Ticking a step keeps the dialog open and updates the card.
    await cartao.click();
    await dialogo.getByTestId('tarefa-marcador').waitFor();
    assert.equal(await texto(dialogo.getByTestId('tarefa-titulo')), 'Fechar a folhaAtrasada');
    // The creation moment is stored in UTC: its date may be the office's yesterday at night.
    assert.match(
      await texto(dialogo.getByTestId('tarefa-criacao')),
      /^Criada por marcos em \d\d\/\d\d\/\d{4}$/,
    );
    assert.deepEqual(await textos(dialogo.locator('[data-testid="tarefa-passos"] li')), [
      'Conferir ponto',
      'Enviar guia',
    ]);
    antes = chamadasDe(chamadas, 'tarefas_listar').length;
    await dialogo.getByTestId('tarefa-passo-1').click();
    await quadroPronto(p, chamadas, antes);
    assert.equal(
      await texto(dialogo.getByTestId('tarefa-passos').locator('legend')),
      'Passos (1 de 2)',
    );
    assert.ok(await dialogo.getByTestId('tarefa-passo-1').isChecked());
    assert.match(await texto(cartao), /1\/2/);

    // Começar: to "Fazendo".
    antes = chamadasDe(chamadas, 'tarefas_listar').length;
    await dialogo.getByTestId('tarefa-acao-comecar').click();
    await quadroPronto(p, chamadas, antes);
    assert.equal(
      await texto(p.getByTestId('tarefas-sucesso')),
      'Tarefa movida para "Fazendo".',
    );
    assert.deepEqual(await titulosDaColuna(p, 'fazendo'), ['Fechar a folha']);

    // Editing a step's text: the done step stays done, the changed one starts undone.
    await cartao.click();
    await dialogo.getByTestId('tarefa-campo-passos').fill('Conferir ponto\nEnviar guia do FGTS');
    antes = chamadasDe(chamadas, 'tarefas_listar').length;
    await dialogo.getByTestId('tarefa-acao-salvar').click();
    await quadroPronto(p, chamadas, antes);
    assert.equal(await texto(p.getByTestId('tarefas-sucesso')), 'Tarefa alterada.');
    await cartao.click();
    await dialogo.getByTestId('tarefa-passo-2').waitFor();
    assert.ok(await dialogo.getByTestId('tarefa-passo-1').isChecked());
    assert.ok(!(await dialogo.getByTestId('tarefa-passo-2').isChecked()));
    assert.deepEqual(await textos(dialogo.getByTestId('tarefa-acoes').locator('button')), [
      'Cancelar tarefa',
      'Voltar para "A fazer"',
      'Concluir',
      'Salvar alterações',
    ]);

    // Concluir: the next task of the routine is due a week later, its steps unticked.
    antes = chamadasDe(chamadas, 'tarefas_listar').length;
    await dialogo.getByTestId('tarefa-acao-concluir').click();
    await quadroPronto(p, chamadas, antes);
    assert.equal(
      await texto(p.getByTestId('tarefas-sucesso')),
      'Tarefa concluída. A próxima da rotina já está no quadro.',
    );
    const proxima = (await tarefasPelaPagina(p)).find(
      (t) => t.id !== folha.id && t.titulo === 'Fechar a folha',
    )!;
    assert.equal(proxima.prazo, somarDias(ontem, 7));
    assert.deepEqual(await titulosDaColuna(p, 'concluida'), ['Fechar a folha']);
    assert.deepEqual(await titulosDaColuna(p, 'a_fazer'), ['Fechar a folha']);
    assert.equal(await cartao.getAttribute('data-atrasada'), 'nao');
    assert.equal(await cartao.getByTestId('cartao-prioridade').count(), 0);
    assert.match(
      await texto(p.getByTestId(`tarefa-cartao-${proxima.id}`)),
      /0\/2repete/,
    );

    // Reabrir, then concluding again creates nothing more.
    await cartao.click();
    await dialogo.getByTestId('tarefa-acao-reabrir').waitFor();
    assert.deepEqual(await textos(dialogo.getByTestId('tarefa-acoes').locator('button')), [
      'Reabrir',
    ]);
    assert.match(await texto(dialogo.getByTestId('tarefa-criacao')), / · concluída em /);
    antes = chamadasDe(chamadas, 'tarefas_listar').length;
    await dialogo.getByTestId('tarefa-acao-reabrir').click();
    await quadroPronto(p, chamadas, antes);
    assert.equal(
      await texto(p.getByTestId('tarefas-sucesso')),
      'Tarefa movida para "A fazer".',
    );
    await cartao.click();
    antes = chamadasDe(chamadas, 'tarefas_listar').length;
    await dialogo.getByTestId('tarefa-acao-concluir').click();
    await quadroPronto(p, chamadas, antes);
    assert.equal(await texto(p.getByTestId('tarefas-sucesso')), 'Tarefa concluída.');
    assert.equal((await tarefasPelaPagina(p)).length, 2);

    // Cancelling the next one: the reason is required; then it leaves the board.
    await p.getByTestId(`tarefa-cartao-${proxima.id}`).click();
    await dialogo.getByTestId('tarefa-acao-cancelar').click();
    await dialogo.getByTestId('tarefa-cancelar-confirmar').click();
    await dialogo.getByTestId('tarefa-erro').waitFor();
    assert.equal(
      await texto(dialogo.getByTestId('tarefa-erro')),
      'Para cancelar, explique o motivo.',
    );
    await dialogo.getByTestId('tarefa-motivo').fill('  Cliente   encerrou o contrato ');
    antes = chamadasDe(chamadas, 'tarefas_listar').length;
    await dialogo.getByTestId('tarefa-cancelar-confirmar').click();
    await quadroPronto(p, chamadas, antes);
    assert.equal(await texto(p.getByTestId('tarefas-sucesso')), 'Tarefa cancelada.');
    assert.equal(await p.getByTestId(`tarefa-cartao-${proxima.id}`).count(), 0);
    assert.equal(await texto(p.getByTestId('carga-vazia')), 'Ninguém tem tarefa aberta.');

    // A task of the coordinator's, held by nobody, for the assistant to look at.
    const outra = await chamarPelaPagina(p, 'tarefa_salvar', {
      id: null,
      tarefa: { titulo: 'Revisar contrato social' },
    });
    assert.ok('ok' in outra, String(outra.erro));
    await sair(p);
    await paginas.fechar();
  });

  it('o assistente vê a tarefa dos outros só para leitura e filtra as suas', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await entrar(p, 'rafael', '6159');
    await irPara(p, 'tarefas');
    await quadroPronto(p, chamadas, 0);
    const revisar = (await tarefasPelaPagina(p)).find(
      (t) => t.titulo === 'Revisar contrato social',
    )!;
    await p.getByTestId(`tarefa-cartao-${revisar.id}`).click();
    const dialogo = p.getByTestId('dialogo-tarefa');
    await dialogo.getByTestId('tarefa-so-leitura').waitFor();
    assert.equal(
      await texto(dialogo.getByTestId('tarefa-so-leitura')),
      'Você pode ver esta tarefa, mas só altera as que criou ou que estão com você.',
    );
    assert.ok(await dialogo.getByTestId('tarefa-campo-titulo').isDisabled());
    assert.equal(await dialogo.getByTestId('tarefa-acoes').count(), 0);
    await dialogo.getByTestId('tarefa-fechar').click();

    const antes = chamadasDe(chamadas, 'tarefas_listar').length;
    await p.getByTestId('tarefas-minhas').check();
    await quadroPronto(p, chamadas, antes);
    assert.ok(await p.getByTestId('tarefas-responsavel').isDisabled());
    assert.equal(await p.getByTestId('tarefas-responsavel').inputValue(), '');
    assert.deepEqual(chamadasDe(chamadas, 'tarefas_listar').at(-1)!.args, {
      filtro: { responsavel_id: null, busca: '' },
      minhas: true,
    });
    assert.equal(await p.getByTestId(`tarefa-cartao-${revisar.id}`).count(), 0);
    await sair(p);
    await paginas.fechar();
  });
});
