// The fees screen in a real browser against the program: in demonstration mode a coordinator
// creates a contract, adjusts it with the preview, generates an overdue month, chases the client
// (no PIX key yet), records, undoes and records again a payment and cancels a charge; on a fresh
// data folder the partner saves the office's PIX data with the password and the collect dialog
// then shows the QR code and the message with the PIX code.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import type { Browser, Page } from 'playwright-core';

import { hojeDoEscritorio } from './dados.ts';
import {
  abrir,
  abrirNavegador,
  chamarPelaPagina,
  entrar,
  irPara,
  paginasDoTeste,
  semChamadasPendentes,
  texto,
  textos,
  valoresPartidos,
  valorPelaPagina,
  type Chamada,
} from './navegador.ts';
import { iniciarPrograma, type Programa } from './programa.ts';

// The month `n` months before the office's current one, as AAAA-MM.
function mesAntes(n: number): string {
  const [ano, mes] = hojeDoEscritorio().split('-').map(Number);
  const total = ano * 12 + (mes - 1) - n;
  return `${Math.floor(total / 12)}-${String((total % 12) + 1).padStart(2, '0')}`;
}

function naTela(data: string): string {
  const [ano, mes, dia] = data.split('-');
  return dia ? `${dia}/${mes}/${ano}` : `${mes}/${ano}`;
}

interface Cobranca {
  id: number;
  competencia: string;
  valor: number;
  total_hoje: number;
  etapa: string | null;
  encargos: { dias_atraso: number };
}

function cobrancasPelaPagina(pagina: Page, situacao: string | null): Promise<Cobranca[]> {
  return valorPelaPagina<Cobranca[]>(pagina, 'honorarios_cobrancas', {
    filtro: { situacao, competencia: null },
  });
}

async function pronto(pagina: Page, chamadas: Chamada[]): Promise<void> {
  await semChamadasPendentes(pagina, chamadas);
}

describe('honorários na demonstração', () => {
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

  const paginas = paginasDoTeste(() => ({ navegador, programa }));

  it('contrato, reajuste, cobrança atrasada, baixa, desfazer e cancelar', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await entrar(p, 'marcos', '5724');
    await irPara(p, 'honorarios');
    await p.getByTestId('cobrancas-vazia').waitFor();
    assert.equal(await texto(p.getByRole('heading', { level: 1 })), 'Honorários');
    assert.equal(
      await texto(p.getByTestId('honorarios-sem-pix')),
      'Cadastre a chave PIX do escritório na aba "PIX" para as cobranças saírem com o PIX copia e cola.',
    );
    assert.equal(await texto(p.getByTestId('cobrancas-vazia')), 'Nenhuma cobrança neste filtro.');

    // A new contract, started two months ago.
    await p.getByTestId('honorarios-aba-contratos').click();
    await p.getByTestId('contratos-sem-contrato').waitFor();
    assert.match(
      await texto(p.getByTestId('contratos-sem-contrato')),
      /^\d+ cliente\(s\) ativo\(s\) ainda sem contrato de honorários\.$/,
    );
    await p.getByTestId('contratos-novo').click();
    const contrato = p.getByTestId('dialogo-contrato');
    await contrato.getByTestId('dialogo-contrato-enviar').click();
    assert.equal(await texto(contrato.getByTestId('dialogo-contrato-erro')), 'Escolha o cliente.');
    await contrato.getByTestId('contrato-cliente').selectOption({ index: 1 });
    const cliente = await texto(contrato.getByTestId('contrato-cliente').locator('option:checked'));
    await contrato.getByTestId('dialogo-contrato-enviar').click();
    assert.equal(await texto(contrato.getByTestId('dialogo-contrato-erro')), 'Informe o valor mensal.');
    await contrato.getByTestId('contrato-valor').fill('500');
    await contrato.getByTestId('contrato-multa').fill('2');
    await contrato.getByTestId('contrato-juros').fill('1,x');
    await contrato.getByTestId('dialogo-contrato-enviar').click();
    assert.equal(
      await texto(contrato.getByTestId('dialogo-contrato-erro')),
      'Multa e juros: digite só o número (ex.: 2 ou 0,5).',
    );
    await contrato.getByTestId('contrato-juros').fill('1');
    await contrato.getByTestId('contrato-inicio').fill(mesAntes(2));
    await contrato.getByTestId('dialogo-contrato-enviar').click();
    await p.getByTestId('honorarios-sucesso').waitFor();
    await pronto(p, chamadas);
    assert.equal(
      await texto(p.getByTestId('honorarios-sucesso')),
      'Contrato criado. A cobrança do mês será gerada.',
    );
    const linha = p.getByTestId('contratos-tabela').locator('tbody tr', { hasText: cliente });
    assert.deepEqual((await textos(linha.locator('td'))).slice(0, 4), [
      `${cliente}desde ${naTela(mesAntes(2))}`,
      'R$ 500,00',
      'dia 10 do mês seguinte',
      'multa 2% · juros 1% ao mês',
    ]);
    assert.deepEqual(await valoresPartidos(p.getByTestId('contratos-tabela')), []);

    // The adjustment's preview, then the adjustment.
    await linha.getByRole('button', { name: 'Reajustar', exact: true }).click();
    const reajuste = p.getByTestId('dialogo-reajuste');
    assert.equal(
      await texto(reajuste.getByTestId('dialogo-reajuste-subtitulo')),
      `${cliente} · hoje R$ 500,00 por mês`,
    );
    await p.getByText('Use o percentual do índice do contrato.').waitFor();
    await reajuste.getByTestId('reajuste-percentual').fill('4,5');
    await p.getByText('Novo valor: R$ 522,50').waitFor();
    await reajuste.getByTestId('reajuste-motivo').fill('IPCA de 12 meses');
    await reajuste.getByTestId('dialogo-reajuste-enviar').click();
    await p.getByText('Reajuste aplicado: novo valor mensal de R$ 522,50.').waitFor();
    await pronto(p, chamadas);
    assert.match(await texto(linha.locator('td').first()), / · reajustado em \d\d\/\d\d\/\d{4}$/);

    // The month two months ago, generated by hand, is overdue.
    await p.getByTestId('honorarios-aba-cobrancas').click();
    await p.getByTestId('cobrancas-mes').fill(mesAntes(2));
    await pronto(p, chamadas);
    await p.getByTestId('cobrancas-gerar').click();
    await p
      .getByText(`Cobranças de ${naTela(mesAntes(2))}: 1 geradas, 0 já existiam.`)
      .waitFor();
    await pronto(p, chamadas);
    const [atrasada] = (await cobrancasPelaPagina(p, 'aberta')).filter(
      (c) => c.competencia === mesAntes(2),
    );
    assert.ok(atrasada.encargos.dias_atraso > 0);
    const rotulos: Record<string, string> = {
      aviso: 'Avisar (1 a 5 dias de atraso)',
      cobranca: 'Cobrar (6 a 15 dias)',
      insistencia: 'Cobrar de novo (16 a 30 dias)',
      inadimplente: 'Inadimplente (mais de 30 dias)',
    };
    const linhaCobranca = p.getByTestId(`cobranca-${atrasada.id}`);
    assert.match(
      await texto(linhaCobranca),
      new RegExp(`${atrasada.encargos.dias_atraso} dias de atraso`),
    );
    assert.match(await texto(linhaCobranca), new RegExp(rotulos[atrasada.etapa!].replace(/[()]/g, '\\$&')));
    assert.match(await texto(linhaCobranca.getByTestId('cobranca-hoje')), /^hoje R\$ /);
    // At the window's size no amount is broken from its currency sign, no date or stage split.
    assert.deepEqual(await valoresPartidos(p.getByTestId('cobrancas-tabela')), []);

    // Collecting without a PIX key: the refusal, no QR code, the message without the PIX lines.
    await linhaCobranca.getByRole('button', { name: 'Cobrar', exact: true }).click();
    const cobrar = p.getByTestId('dialogo-cobrar');
    await cobrar.getByTestId('dialogo-cobrar-erro').waitFor();
    assert.equal(
      await texto(cobrar.getByTestId('dialogo-cobrar-erro')),
      'Cadastre a chave PIX do escritório na aba PIX antes de gerar a cobrança.',
    );
    assert.equal(await cobrar.getByRole('img', { name: 'QR Code do PIX' }).count(), 0);
    const mensagem = (await cobrar.getByTestId('cobrar-mensagem').inputValue()).split('\n');
    assert.equal(mensagem[0], 'Olá! Aqui é da Contabilidade Horizonte.');
    assert.ok(!mensagem.includes('PIX copia e cola:'));
    assert.equal(mensagem.at(-1), 'Se o pagamento já foi feito, desconsidere esta mensagem. Obrigado!');
    await cobrar.getByTestId('dialogo-cobrar-enviar').click();
    await p.getByText('Cobrança registrada na régua.').waitFor();
    await pronto(p, chamadas);
    assert.match(
      await texto(linhaCobranca),
      new RegExp(`cobrado 1× · última em ${naTela(hojeDoEscritorio())}`),
    );

    // Receiving: a short amount needs a note; then the full amount.
    await linhaCobranca.getByRole('button', { name: 'Receber', exact: true }).click();
    const receber = p.getByTestId('dialogo-receber');
    const inicial = await receber.getByTestId('receber-valor').inputValue();
    assert.equal(inicial, `${Math.floor(atrasada.total_hoje / 100)},${String(atrasada.total_hoje % 100).padStart(2, '0')}`);
    assert.equal(await receber.getByTestId('receber-data').inputValue(), hojeDoEscritorio());
    await receber.getByTestId('receber-valor').fill('1');
    await receber.getByTestId('dialogo-receber-enviar').click();
    await receber.getByTestId('dialogo-receber-erro').waitFor();
    assert.equal(
      await texto(receber.getByTestId('dialogo-receber-erro')),
      'O valor recebido é menor que o da cobrança. Escreva o motivo na observação (desconto, acordo...).',
    );
    await receber.getByTestId('receber-valor').fill(inicial);
    await receber.getByTestId('receber-forma').selectOption({ label: 'Transferência' });
    await receber.getByTestId('dialogo-receber-enviar').click();
    await p.getByText('Recebimento registrado.').waitFor();
    await pronto(p, chamadas);

    await p.getByTestId('cobrancas-situacao').selectOption('paga');
    await pronto(p, chamadas);
    assert.match(
      await texto(linhaCobranca),
      new RegExp(`Recebida em ${naTela(hojeDoEscritorio())} · Transferência`),
    );
    await linhaCobranca.getByRole('button', { name: 'Desfazer baixa', exact: true }).click();
    await p.getByText('Baixa desfeita: a cobrança voltou para "em aberto".').waitFor();
    await pronto(p, chamadas);
    assert.equal(await texto(p.getByTestId('cobrancas-vazia')), 'Nenhuma cobrança neste filtro.');

    // Cancelling needs a reason.
    await p.getByTestId('cobrancas-situacao').selectOption('aberta');
    await pronto(p, chamadas);
    await p.getByRole('button', { name: `Cancelar cobrança de ${cliente}` }).first().waitFor();
    await linhaCobranca.getByRole('button', { name: `Cancelar cobrança de ${cliente}` }).click();
    const cancelar = p.getByTestId('dialogo-cancelar');
    await cancelar.getByTestId('dialogo-cancelar-enviar').click();
    await cancelar.getByTestId('dialogo-cancelar-erro').waitFor();
    assert.equal(
      await texto(cancelar.getByTestId('dialogo-cancelar-erro')),
      'Para cancelar a cobrança, explique o motivo.',
    );
    await cancelar.getByTestId('cancelar-motivo').fill('Cliente encerrou as atividades');
    await cancelar.getByTestId('dialogo-cancelar-enviar').click();
    await p.getByText('Cobrança cancelada.').waitFor();
    await pronto(p, chamadas);
    await p.getByTestId('cobrancas-situacao').selectOption('cancelada');
    await pronto(p, chamadas);
    assert.match(await texto(linhaCobranca), /Cancelada ?Cliente encerrou as atividades/);

    // The coordinator sees the PIX data but cannot change them.
    await p.getByTestId('honorarios-aba-pix').click();
    await p.getByTestId('pix-so-socio').waitFor();
    assert.equal(
      await texto(p.getByTestId('pix-so-socio')),
      'Só o sócio cadastra ou troca a chave PIX do escritório.',
    );
    assert.equal(await p.getByTestId('pix-senha').count(), 0);
    await paginas.fechar();
  });
});

describe('honorários numa instalação nova', () => {
  let navegador: Browser;
  let programa: Programa;

  before(async () => {
    [programa, navegador] = await Promise.all([iniciarPrograma(), abrirNavegador()]);
  });

  after(async () => {
    await navegador?.close();
    await programa?.encerrar();
  });

  const paginas = paginasDoTeste(() => ({ navegador, programa }));

  it('o sócio cadastra o PIX com a senha e a cobrança sai com QR Code', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await valorPelaPagina(p, 'configurar_nome_loja', { nome: 'Contábil Silva' });
    await valorPelaPagina(p, 'instalacao_criar_dono', {
      nome: 'Ana Souza',
      login: 'ana',
      senha: 'senha-do-socio',
      eula: '1.2',
    });
    await valorPelaPagina(p, 'cliente_salvar', {
      cliente: {
        documento: '11.222.333/0001-81',
        razao_social: 'Padaria Pão Bom Ltda',
        regime: 'simples_nacional',
      },
    });
    // Creating the owner signed the partner in.
    await abrir(p, programa);
    await p.getByTestId('moldura').waitFor();
    const lista = await valorPelaPagina<{ sem_contrato: [number, string][] }>(
      p,
      'honorarios_contratos',
    );
    await valorPelaPagina(p, 'honorarios_contrato_salvar', {
      contrato: {
        cliente_id: lista.sem_contrato[0][0],
        valor_mensal: 120000,
        dia_vencimento: 10,
        vence_mes_seguinte: true,
        inicio: mesAntes(0),
      },
    });

    await irPara(p, 'honorarios');
    await p.getByTestId('honorarios-sem-pix').waitFor();
    await p.getByTestId('honorarios-aba-pix').click();
    await pronto(p, chamadas);
    await p.getByTestId('pix-chave').fill(' +55 (11) 98765-4321 ');
    await p.getByTestId('pix-recebedor').fill('Contábil Silva');
    await p.getByTestId('pix-cidade').fill('São Paulo');
    await p.getByTestId('pix-senha').fill('errada');
    await p.getByTestId('pix-salvar').click();
    await p.getByTestId('pix-erro').waitFor();
    assert.equal(await texto(p.getByTestId('pix-erro')), 'Senha incorreta.');
    assert.equal(await p.getByTestId('pix-chave').inputValue(), ' +55 (11) 98765-4321 ');
    await p.getByTestId('pix-senha').fill('senha-do-socio');
    await p.getByTestId('pix-salvar').click();
    await p.getByTestId('pix-sucesso').waitFor();
    await pronto(p, chamadas);
    assert.equal(await texto(p.getByTestId('pix-sucesso')), 'Dados do PIX salvos.');
    assert.equal(await p.getByTestId('pix-chave').inputValue(), '+5511987654321');
    assert.equal(await p.getByTestId('pix-senha').inputValue(), '');
    assert.equal(await p.getByTestId('honorarios-sem-pix').count(), 0);

    // The month's charge now gets its PIX code, drawn as a QR code of 168 pixels.
    await p.getByTestId('honorarios-aba-cobrancas').click();
    const [cobranca] = await cobrancasPelaPagina(p, 'aberta');
    await p.getByTestId(`cobranca-${cobranca.id}`).getByRole('button', { name: 'Cobrar', exact: true }).click();
    const cobrar = p.getByTestId('dialogo-cobrar');
    const qr = cobrar.getByRole('img', { name: 'QR Code do PIX' });
    await qr.waitFor();
    assert.equal(await qr.getAttribute('width'), '168');
    const codigo = await valorPelaPagina<{ copia_e_cola: string; valor: number }>(
      p,
      'honorarios_cobranca_pix',
      { id: cobranca.id },
    );
    assert.equal(codigo.valor, 120000);
    const mensagem = (await cobrar.getByTestId('cobrar-mensagem').inputValue()).split('\n');
    assert.deepEqual(mensagem.slice(0, 1), ['Olá! Aqui é da Contábil Silva.']);
    assert.deepEqual(mensagem.slice(-3), [
      'PIX copia e cola:',
      codigo.copia_e_cola,
      'Se o pagamento já foi feito, desconsidere esta mensagem. Obrigado!',
    ]);
    assert.match(
      await texto(cobrar.getByTestId('cobrar-nota')),
      /^O PIX é de valor fixo \(R\$ 1\.200,00, atualizado até hoje\) e usa a chave do escritório\./,
    );
    assert.equal((await chamarPelaPagina(p, 'honorarios_pix_obter')).ok !== null, true);
    await paginas.fechar();
  });
});
