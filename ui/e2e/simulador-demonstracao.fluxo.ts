// The tax-reform simulator in a real browser against the program in demonstration mode (its
// calculator answers with the built-in classifications): choosing a client, computing the three
// regimes, the report's texts, saving on the client's record, reopening the saved simulation and
// printing only the report.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { dataNaTela, hojeDoEscritorio } from './dados.ts';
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
  valorPelaPagina,
} from './navegador.ts';

interface AnoCenario {
  ano: number;
  total: number;
  credito_comprador: number;
  custo_liquido: number;
}

interface Simulacao {
  resultado: {
    cenarios: { codigo: string; nome: string; indisponivel: string | null; anos: AnoCenario[] }[];
    indicado_2027: string;
    aliquota_efetiva_simples: number | null;
    explicacao: string;
    avisos: string[];
  };
  entrada: { reducao_cbs: number };
  versao_calculadora: string | null;
  cclasstrib: string | null;
}

// Centavos in whole reais, as the report shows them.
function reais(centavos: number): string {
  return `R$ ${Math.round(centavos / 100).toLocaleString('pt-BR')}`;
}

const CLIENTE = 'Clínica Odontológica Sorriso Pleno Ltda';
const LINHA_CLIENTE = `${CLIENTE} · 41.859.362/0001-10`;

describe('simulador da reforma na demonstração', () => {
  const paginas = paginasDaDemonstracao();

  it('simula para um cliente, salva, reabre e imprime só o relatório', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await entrar(p, 'marcos', '5724');
    await irPara(p, 'simulador');
    await p.getByTestId('simulador-calculadora').waitFor();
    const cabecalho = p.getByTestId('simulador-cabecalho');
    assert.deepEqual(await textos(cabecalho.locator('p, h1')), [
      'Reforma tributária ›',
      'Simulador de cenários',
      'Simples puro, Simples híbrido e Lucro Presumido, de 2027 a 2033.',
    ]);
    assert.equal(
      await texto(p.getByTestId('simulador-calculadora')),
      'Calculadora da Receita demonstração',
    );
    // The demonstration's classifications stand in place of the manual reduction.
    await p.getByTestId('simulador-classificacao').waitFor();
    assert.equal(await p.getByTestId('simulador-reducao').count(), 0);
    assert.equal(await p.getByTestId('simulador-classificacao').inputValue(), '000001');
    const formulario = p.getByTestId('simulador-formulario');
    assert.deepEqual(await textos(formulario.locator('label')), [
      'Buscar cliente',
      'Cliente',
      'Receita de 12 meses (R$)',
      'Folha de 12 meses (R$)',
      'Compras com crédito, 12 meses (R$)',
      'Vendas para empresas (%)',
      'Anexo do Simples',
      'Atividade',
      'Classificação tributária (cClassTrib)',
      'CBS de referência (%)',
      'IBS de referência (2033) (%)',
      'ICMS hoje (Lucro Presumido) (%)',
      'ISS hoje (Lucro Presumido) (%)',
      'Encargos da folha (regime normal) (%)',
      'CPP por fora (Anexo IV) (%)',
    ]);
    assert.deepEqual(await textos(p.getByTestId('simulador-anexo').locator('option')), [
      'Anexo I',
      'Anexo II',
      'Anexo III',
      'Anexo IV',
      'Anexo V',
    ]);
    assert.deepEqual(await textos(p.getByTestId('simulador-atividade').locator('option')), [
      'Comércio',
      'Indústria',
      'Serviço',
    ]);

    // The client search waits for the typing to stop, then offers the matches.
    await p.getByTestId('simulador-busca').fill('Sorriso');
    await aguardar(
      () => chamadasDe(chamadas, 'clientes_listar').some((c) => c.args.busca === 'Sorriso'),
      'a busca de clientes',
    );
    await semChamadasPendentes(p, chamadas);
    await p.getByTestId('simulador-cliente').selectOption({ label: LINHA_CLIENTE });
    assert.equal(await p.getByTestId('simulador-anexo').inputValue(), '3');
    assert.equal(await p.getByTestId('simulador-atividade').inputValue(), 'servico');

    await p.getByTestId('simulador-receita').fill('1.842.600,00');
    await p.getByTestId('simulador-folha').fill('420.000,00');
    await p.getByTestId('simulador-compras').fill('150.000');
    await p.getByTestId('simulador-vendas').fill('40');
    await p.getByTestId('simulador-simular').click();
    await p.getByTestId('relatorio').waitFor();
    const [pedido] = chamadasDe(chamadas, 'simulador_calcular');
    assert.deepEqual(pedido!.args, {
      entrada: {
        receita_anual: 184260000,
        folha_anual: 42000000,
        compras_creditaveis: 15000000,
        percentual_b2b: 400000,
        anexo: 3,
        atividade: 'servico',
        reducao_cbs: 0,
        reducao_ibs: 0,
        parametros: {
          cbs: 113000,
          ibs: 177000,
          icms: 180000,
          iss: 50000,
          encargos_folha: 278000,
          cpp_anexo_iv: 220000,
        },
      },
      cclasstrib: '000001',
    });

    // The report shows what the program computed (the same input gives the same answer).
    const simulacao = await valorPelaPagina<Simulacao>(p, 'simulador_calcular', pedido!.args);
    const { resultado } = simulacao;
    assert.equal(await texto(p.getByTestId('relatorio-cliente')), LINHA_CLIENTE);
    const efetiva =
      resultado.aliquota_efetiva_simples === null
        ? ''
        : ` Alíquota efetiva estimada do Simples: ${(resultado.aliquota_efetiva_simples / 10000).toLocaleString('pt-BR', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}%.`;
    assert.equal(
      await texto(p.getByTestId('relatorio-informacao')),
      'Estimativa para apoiar a decisão, não uma apuração. Receita de R$ 1.842.600, folha de ' +
        'R$ 420.000 e compras de R$ 150.000 mantidas de 2027 a 2033; CBS de 11,3% e IBS de ' +
        '17,7%. Redução de alíquota da cClassTrib 000001 conferida na Calculadora de Tributos ' +
        `da Receita Federal (demonstração).${efetiva}`,
    );
    const indicado = resultado.cenarios.find((c) => c.codigo === resultado.indicado_2027)!;
    const cartao = p.getByTestId(`cartao-${indicado.codigo}`);
    assert.equal(await cartao.getAttribute('data-destaque'), 'sim');
    assert.equal(await texto(cartao.getByTestId('cartao-destaque')), 'Menor custo em 2027');
    if (indicado.indisponivel === null) {
      const linha = indicado.anos[0]!;
      assert.equal(await texto(cartao.getByTestId('cartao-total')), reais(linha.total));
      assert.ok((await texto(cartao)).includes(`Custo líquido: ${reais(linha.custo_liquido)}`));
    }
    assert.equal(
      await texto(p.getByTestId('relatorio-conclusao').locator('p')),
      resultado.explicacao,
    );
    assert.deepEqual(
      await textos(p.getByTestId('relatorio-conclusao').locator('li')),
      resultado.avisos,
    );
    const disponiveis = resultado.cenarios.filter((c) => c.indisponivel === null);
    assert.deepEqual(
      await textos(p.getByTestId('relatorio-legenda').locator('li')),
      disponiveis.map((c) => c.nome),
    );
    assert.equal(
      await p.getByTestId('relatorio-grafico').getAttribute('aria-label'),
      'Custo líquido por ano e cenário',
    );
    assert.equal(
      await texto(p.getByTestId('relatorio-rodape')),
      'Simplificações: a carga do DAS não muda na transição; compras dão crédito pela alíquota ' +
        'cheia; saldo credor não passa para o ano seguinte; o fator R e o ICMS/ISS acima do ' +
        'sublimite não são calculados; em 2027 e 2028 o IBS de teste (0,1%) é tratado como zero. ' +
        'Relatório gerado pelo Quorvel · Telmaris.',
    );

    // Saving on the client's record lists the simulation under the form.
    await p.getByTestId('simulador-salvar').click();
    await p.getByTestId('simulador-sucesso').waitFor();
    assert.equal(
      await texto(p.getByTestId('simulador-sucesso')),
      `Simulação salva na ficha de ${CLIENTE}.`,
    );
    const salvas = p.getByTestId('simulador-salvas');
    await salvas.locator('li').first().waitFor();
    assert.equal(await texto(salvas.locator('h2')), 'Simulações salvas deste cliente');
    assert.deepEqual(await textos(salvas.locator('li > span')), [
      `${dataNaTela(hojeDoEscritorio())} · por marcos · indicado em 2027: ${indicado.nome} · calculadora demonstração`,
    ]);

    // Reopening refills the form and shows who saved it; saving stays off until a new run.
    await p.getByTestId('simulador-receita').fill('5,00');
    await p.getByTestId('simulador-vendas').fill('10');
    await salvas.getByRole('button', { name: 'Abrir' }).click();
    await p.getByTestId('simulador-rotulo-salva').waitFor();
    assert.equal(
      await texto(p.getByTestId('simulador-rotulo-salva')),
      `Simulação salva por marcos em ${dataNaTela(hojeDoEscritorio())}`,
    );
    assert.equal(await p.getByTestId('simulador-receita').inputValue(), '1.842.600,00');
    assert.equal(await p.getByTestId('simulador-compras').inputValue(), '150.000,00');
    assert.equal(await p.getByTestId('simulador-vendas').inputValue(), '40');
    assert.equal(await p.getByTestId('simulador-salvar').isDisabled(), true);
    assert.equal(
      await texto(p.getByTestId('relatorio-conclusao').locator('p')),
      resultado.explicacao,
    );

    // Printing: the button opens the print dialog, and the print-out holds the report only.
    await p.evaluate(() => {
      const janela = window as unknown as { impressoes: number };
      janela.impressoes = 0;
      window.print = () => {
        janela.impressoes += 1;
      };
    });
    await p.getByTestId('simulador-imprimir').click();
    assert.equal(
      await p.evaluate(() => (window as unknown as { impressoes: number }).impressoes),
      1,
    );
    await p.emulateMedia({ media: 'print' });
    for (const visivel of [
      'relatorio',
      'relatorio-informacao',
      'relatorio-grafico',
      'relatorio-rodape',
    ]) {
      assert.equal(await p.getByTestId(visivel).isVisible(), true, visivel);
    }
    for (const oculto of [
      'simulador-formulario',
      'simulador-imprimir',
      'simulador-salvar',
      'simulador-salvas',
      'relatorio-ano',
      'menu-simulador',
    ]) {
      assert.equal(await p.getByTestId(oculto).isVisible(), false, oculto);
    }
    assert.equal(await cabecalho.isVisible(), false);
    await p.emulateMedia({ media: 'screen' });

    // A new run may be saved again.
    await p.getByTestId('simulador-simular').click();
    await p.getByTestId('simulador-rotulo-salva').waitFor({ state: 'detached' });
    assert.equal(await p.getByTestId('simulador-salvar').isDisabled(), false);
    await sair(p);
    await paginas.fechar();
  });

  it('o relatório do exemplo de referência cabe inteiro numa página A4 impressa', async () => {
    const { pagina: p } = await paginas.nova();
    await entrar(p, 'marcos', '5724');
    await irPara(p, 'simulador');
    await p.getByTestId('simulador-classificacao').waitFor();
    await p.getByTestId('simulador-receita').fill('1.000.000,00');
    await p.getByTestId('simulador-folha').fill('200.000,00');
    await p.getByTestId('simulador-compras').fill('400.000,00');
    await p.getByTestId('simulador-vendas').fill('50');
    await p.getByTestId('simulador-anexo').selectOption('1');
    await p.getByTestId('simulador-atividade').selectOption('comercio');
    await p.getByTestId('simulador-simular').click();
    await p.getByTestId('tabela-lucro_presumido').waitFor();

    // On paper: A4 less the 8 mm margins is 194 mm wide, 733 CSS pixels.
    await p.emulateMedia({ media: 'print' });
    await p.setViewportSize({ width: 733, height: 1037 });
    const medidas = await p.evaluate(() => {
      const relatorio = document.querySelector('[data-testid="relatorio"]')!;
      const tabelas = Array.from(relatorio.querySelectorAll('[data-testid^="tabela-"]')).map(
        (secao) => {
          const caixa = secao.getBoundingClientRect();
          const celulas = Array.from(secao.querySelectorAll('th, td')).map((c) =>
            c.getBoundingClientRect(),
          );
          return {
            nome: secao.getAttribute('data-testid'),
            titulos: Array.from(secao.querySelectorAll('th')).map((th) => th.textContent?.trim()),
            creditos: Array.from(secao.querySelectorAll('tbody tr')).map((tr) =>
              tr.lastElementChild?.textContent?.replace(/\s+/g, ' '),
            ),
            dentro: celulas.every((c) => c.left >= caixa.left && c.right <= caixa.right),
          };
        },
      );
      const etiquetas = Array.from(relatorio.querySelectorAll('.etiqueta-impressao'));
      return {
        largura: relatorio.getBoundingClientRect().width,
        rolagem: document.documentElement.scrollWidth,
        fluxo: getComputedStyle(relatorio).display,
        etiquetas: etiquetas.length,
        inteiras: etiquetas.every((e) => getComputedStyle(e).breakInside === 'avoid'),
        tabelas,
      };
    });
    assert.ok(medidas.largura <= 733, `largura ${medidas.largura}`);
    assert.ok(medidas.rolagem <= 733, `rolagem ${medidas.rolagem}`);
    // Blocks marked as labels are never split; in block flow, which every web view honours.
    assert.equal(medidas.fluxo, 'block');
    assert.equal(medidas.etiquetas, 8);
    assert.equal(medidas.inteiras, true);
    const titulos = ['Ano', 'DAS', 'CBS', 'IBS', 'ICMS/ISS', 'IRPJ/CSLL', 'Folha', 'Total'];
    assert.deepEqual(
      medidas.tabelas.map((t) => [t.nome, t.dentro, t.titulos]),
      ['simples_puro', 'simples_hibrido', 'lucro_presumido'].map((c) => [
        `tabela-${c}`,
        true,
        [...titulos, 'Crédito ao comprador'],
      ]),
    );
    // The column that used to be cut: the buyer's credit of 2027 and 2033 (the worked example).
    assert.deepEqual(
      medidas.tabelas.map((t) => [t.creditos[0], t.creditos[6]]),
      [
        ['R$ 6.549', 'R$ 20.703'],
        ['R$ 56.500', 'R$ 145.000'],
        ['R$ 56.500', 'R$ 145.000'],
      ],
    );
    await p.emulateMedia({ media: 'screen' });
    await sair(p);
    await paginas.fechar();
  });
});
