// Registering clients in a real browser against the program on a fresh data folder, with the
// public CEP and CNPJ lookups answered by the fake lookup service: the empty dashboard and list,
// the client form with both lookups and their refusals, editing, and importing spreadsheets
// saved as UTF-8 and as Windows-1252. The tests run in order on the same office.

import assert from 'node:assert/strict';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import type { Page } from 'playwright-core';

import {
  cabecalhoDaPlanilha,
  cnpjComMascara,
  cnpjValido,
  csvUtf8,
  csvWindows1252,
  linhaDaPlanilha,
} from './dados.ts';
import {
  aguardar,
  chamadasDe,
  irPara,
  paginasDeEscritorioNovo,
  semChamadasPendentes,
  SOCIO,
  texto,
  textos,
  valorPelaPagina,
} from './navegador.ts';
import { iniciarConsultaFalsa, type ConsultaFalsa } from './programa.ts';

// The program allows one public lookup a second.
const ENTRE_CONSULTAS_MS = 1_100;
const esperar = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Where the spreadsheets the tests pick are written.
let pastaDosArquivos = '';

// The value of each form field named.
async function campos(pagina: Page, nomes: string[]): Promise<Record<string, string>> {
  const valores: Record<string, string> = {};
  for (const nome of nomes) {
    valores[nome] = await pagina.getByTestId(`cliente-${nome}`).inputValue();
  }
  return valores;
}

// Chooses a file in the import's file input. The file is written to disk and handed over by its
// path, as a person picks it: the browser then reads it itself, however large and however busy
// the machine (a buffer would travel whole through the test's connection to the browser).
async function escolherArquivo(pagina: Page, nome: string, conteudo: Buffer): Promise<void> {
  const arquivo = path.join(await mkdtemp(path.join(pastaDosArquivos, 'arquivo-')), nome);
  await writeFile(arquivo, conteudo);
  await pagina.getByTestId('importar-arquivo').setInputFiles(arquivo);
}

describe('cadastro e importação de clientes num escritório novo', () => {
  let consultas: ConsultaFalsa;

  before(async () => {
    consultas = await iniciarConsultaFalsa();
    pastaDosArquivos = await mkdtemp(path.join(tmpdir(), 'quorvel-planilhas-'));
  });
  after(async () => {
    await consultas?.encerrar();
    if (pastaDosArquivos) await rm(pastaDosArquivos, { recursive: true, force: true });
  });

  const paginas = paginasDeEscritorioNovo(() => ({ consultas }));

  it('sem clientes, o painel e a lista dizem como começar', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await p.getByTestId('painel-do-dia').waitFor();
    await p.getByTestId('painel-regimes-vazio').waitFor();
    assert.equal(
      await texto(p.getByTestId('painel-regimes-vazio')),
      'Nenhum cliente ativo ainda. Comece em Clientes › Novo cliente ou importe uma planilha.',
    );
    await p.getByTestId('painel-atencao-vazio').waitFor();
    assert.equal(
      await texto(p.getByTestId('painel-atencao-vazio')),
      'Nada atrasado e nada vencendo nos próximos 7 dias.',
    );
    await semChamadasPendentes(p, chamadas);
    for (const card of ['atrasadas', 'proximos', 'ativos', 'sem-responsavel']) {
      assert.equal(await texto(p.getByTestId(`painel-card-${card}-valor`)), '0', card);
      assert.doesNotMatch(
        (await p.getByTestId(`painel-card-${card}-valor`).getAttribute('class')) ?? '',
        /text-(destructive|warning)/,
      );
    }
    const linha = (card: string) => texto(p.getByTestId(`painel-card-${card}-linha`));
    assert.equal(await linha('atrasadas'), '0 sob sua responsabilidade');
    assert.equal(await linha('proximos'), '0 vencem hoje');
    assert.equal(await linha('ativos'), '0 inativos');

    await irPara(p, 'clientes');
    const vazio = p.getByTestId('clientes-vazio');
    await vazio.getByText('Nenhum cliente cadastrado').waitFor();
    assert.equal(await texto(p.getByTestId('clientes-resumo')), '0 ativos · 0 inativos');
    await paginas.fechar();
  });

  it('um cliente novo preenchido pelas consultas de CNPJ e CEP é salvo e vai para a ficha', async () => {
    const { pagina: p, chamadas } = await paginas.nova('?tela=clientes');
    await p.getByTestId('clientes-novo').click();
    const form = p.getByRole('form', { name: 'Novo cliente' });
    await form.waitFor();
    await p
      .getByText('Digite o CNPJ e clique em Buscar na Receita para preencher o resto.')
      .waitFor();
    assert.equal(await p.getByTestId('cliente-buscar-cnpj').isDisabled(), true);
    assert.equal(await p.getByTestId('cliente-buscar-cep').isDisabled(), true);
    assert.equal(await p.getByTestId('cliente-anexo_simples').isDisabled(), true);
    // The kit draws its drop-down lists itself (the system theme would draw a grey button): an
    // enabled list is white with the control border, a disabled one muted with a lighter one.
    const aparencia = (testid: string) =>
      p.getByTestId(testid).evaluate((e) => {
        const estilo = getComputedStyle(e);
        return [estilo.appearance, estilo.backgroundColor, estilo.borderTopColor];
      });
    assert.deepEqual(await aparencia('cliente-regime'), [
      'none',
      'rgb(255, 255, 255)',
      'rgb(202, 213, 226)',
    ]);
    assert.deepEqual(await aparencia('cliente-anexo_simples'), [
      'none',
      'rgb(240, 243, 248)',
      'rgb(225, 231, 239)',
    ]);

    // A legal name typed before the lookup is replaced by the Receita's.
    await p.getByTestId('cliente-razao_social').fill('Nome digitado antes');
    await p.getByTestId('cliente-documento').fill('11.222.333/0001-81');
    await p.getByTestId('cliente-buscar-cnpj').click();
    const mensagem = p.getByTestId('cliente-mensagem');
    await mensagem.waitFor();
    assert.equal(
      await texto(mensagem),
      'Dados da Receita preenchidos. Confira antes de salvar. Regime sugerido: Simples Nacional. ' +
        'Atividade: Fabricação de produtos de padaria e confeitaria com predominância de produção própria.',
    );
    const nomes = [
      'razao_social',
      'nome_fantasia',
      'cnae',
      'cep',
      'logradouro',
      'numero',
      'complemento',
      'bairro',
      'municipio',
      'uf',
      'telefone',
      'email',
      'regime',
    ];
    assert.deepEqual(await campos(p, nomes), {
      razao_social: 'Padaria do Joao Ltda',
      nome_fantasia: 'Padaria do Joao',
      cnae: '1091-1/02',
      cep: '13010-100',
      logradouro: 'Rua Sete de Setembro',
      numero: '120',
      complemento: 'Loja 2',
      bairro: 'Centro',
      municipio: 'Campinas',
      uf: 'SP',
      telefone: '(19) 3234-5678',
      email: 'contato@padariadojoao.com.br',
      regime: 'simples_nacional',
    });
    assert.equal(await p.getByTestId('cliente-anexo_simples').isDisabled(), false);

    // The CEP lookup replaces the address but keeps the number and the complement.
    await esperar(ENTRE_CONSULTAS_MS);
    await p.getByTestId('cliente-cep').fill('01001-000');
    await p.getByTestId('cliente-buscar-cep').click();
    await aguardar(
      async () => (await p.getByTestId('cliente-logradouro').inputValue()) === 'Praça da Sé',
      'o endereço do CEP',
    );
    assert.deepEqual(
      await campos(p, ['cep', 'logradouro', 'numero', 'complemento', 'bairro', 'municipio', 'uf']),
      {
        cep: '01001-000',
        logradouro: 'Praça da Sé',
        numero: '120',
        complemento: 'Loja 2',
        bairro: 'Sé',
        municipio: 'São Paulo',
        uf: 'SP',
      },
    );
    // The lookup message stays after the CEP lookup.
    await mensagem.waitFor();

    await p.getByTestId('cliente-anexo_simples').selectOption({ label: 'Anexo I' });
    await p.getByTestId('cliente-responsavel_id').selectOption({ label: SOCIO.nome });
    await p.getByTestId('cliente-contato').fill('João');
    await p.getByTestId('cliente-inicio_atendimento').fill('2024-02-01');
    await p.getByTestId('cliente-observacoes').fill('Entrega os documentos\ntodo dia 5.');
    await p.getByTestId('cliente-salvar').click();
    const ficha = p.getByTestId('ficha-cliente');
    await p.getByTestId('ficha-titulo').waitFor();

    // What was sent: the form as held, masks included, with the CEP's IBGE code.
    const [salvo] = chamadasDe(chamadas, 'cliente_salvar');
    const enviado = salvo.args.cliente as Record<string, unknown>;
    assert.equal(salvo.args.id, null);
    assert.equal(enviado.documento, '11.222.333/0001-81');
    assert.equal(enviado.telefone, '(19) 3234-5678');
    assert.equal(enviado.codigo_ibge, '3550308');
    assert.equal(enviado.anexo_simples, 1);

    assert.equal(await texto(p.getByTestId('ficha-titulo')), 'Padaria do Joao LtdaAtivo');
    assert.equal(
      await texto(p.getByTestId('ficha-linha')),
      'CNPJ 11.222.333/0001-81 · Simples Nacional · Anexo I · São Paulo/SP',
    );
    assert.deepEqual(await textos(p.getByTestId('ficha-endereco').locator('dd')), [
      'Praça da Sé, 120, Loja 2',
      'Sé · São Paulo/SP',
      '01001-000',
      'João',
      '(19) 3234-5678',
      'contato@padariadojoao.com.br',
    ]);
    const atendimento = await textos(p.getByTestId('ficha-atendimento').locator('dd'));
    assert.deepEqual(atendimento.slice(0, 2), [SOCIO.nome, '01/02/2024']);
    // The back end collapses the blanks of every text field, line breaks included.
    assert.equal(
      await p.getByTestId('ficha-observacoes').evaluate((e) => e.textContent),
      'Entrega os documentos todo dia 5.',
    );
    const id = Number(await ficha.getAttribute('data-cliente'));
    const gravado = await valorPelaPagina<Record<string, unknown>>(p, 'cliente_obter', { id });
    assert.equal(gravado.documento, '11222333000181');
    assert.equal(gravado.telefone, '1932345678');
    assert.equal(gravado.cep, '01001000');
    assert.equal(gravado.codigo_ibge, '3550308');
    await paginas.fechar();
  });

  it('as recusas das consultas e do cadastro aparecem na linha de erro', async () => {
    const { pagina: p } = await paginas.nova('?tela=clientes');
    await p.getByTestId('clientes-novo').click();
    const erro = p.getByTestId('cliente-erro');
    const documento = p.getByTestId('cliente-documento');
    const buscarCnpj = p.getByTestId('cliente-buscar-cnpj');

    await esperar(ENTRE_CONSULTAS_MS);
    await documento.fill('44.444.444/0001-91');
    await buscarCnpj.click();
    await erro.waitFor();
    assert.equal(await texto(erro), 'Muitas consultas seguidas. Espere um minuto.');
    // The error line stays under the cards, far below the button, and is brought into view.
    const janela = p.viewportSize()!;
    const caixa = (await erro.boundingBox())!;
    assert.ok(caixa.y >= 0 && caixa.y + caixa.height <= janela.height, JSON.stringify(caixa));
    assert.ok(
      (await p.getByTestId('cliente-cancelar').boundingBox())!.y > caixa.y,
      'a linha de erro fica acima dos botões',
    );
    assert.equal(await p.getByTestId('cliente-razao_social').inputValue(), '');

    // A CPF cannot be looked up.
    await documento.fill('529.982.247-25');
    await buscarCnpj.click();
    await aguardar(
      async () => (await texto(erro)) === 'A consulta automática é só para CNPJ.',
      'a recusa do CPF',
    );

    // A regime already chosen stays; a status other than ATIVA is pointed out.
    await esperar(ENTRE_CONSULTAS_MS);
    await p.getByTestId('cliente-regime').selectOption('lucro_presumido');
    await documento.fill('12.345.678/0001-95');
    await buscarCnpj.click();
    const mensagem = p.getByTestId('cliente-mensagem');
    await mensagem.waitFor();
    assert.equal(
      await texto(mensagem),
      'Dados da Receita preenchidos. Confira antes de salvar. Atenção: situação cadastral BAIXADA. ' +
        'Atividade: Cabeleireiros, manicure e pedicure.',
    );
    assert.equal(await p.getByTestId('cliente-regime').inputValue(), 'lucro_presumido');
    assert.equal(await erro.count(), 0);

    // An unknown CEP.
    await esperar(ENTRE_CONSULTAS_MS);
    await p.getByTestId('cliente-cep').fill('99999-999');
    await p.getByTestId('cliente-buscar-cep').click();
    await erro.waitFor();
    assert.equal(await texto(erro), 'CEP não encontrado.');

    // Choosing "Pessoa física" hides the CNPJ lookup and relabels the first fields.
    await p.getByTestId('cliente-regime').selectOption('pessoa_fisica');
    assert.equal(await buscarCnpj.count(), 0);
    await p.getByText('Nome completo', { exact: true }).waitFor();
    await p.getByText('CPF', { exact: true }).waitFor();

    // A document already registered: the back end's sentence, and the form keeps what was typed.
    await p.getByTestId('cliente-regime').selectOption('simples_nacional');
    await documento.fill('11.222.333/0001-81');
    await p.getByTestId('cliente-razao_social').fill('Outra Padaria Ltda');
    await p.getByTestId('cliente-cep').fill('');
    await p.getByTestId('cliente-salvar').click();
    await aguardar(
      async () => (await erro.count()) > 0 && (await texto(erro)) !== '',
      'a recusa do documento repetido',
    );
    assert.equal(
      await texto(erro),
      'Os dados gravados estão inválidos: já existe cliente com este CNPJ/CPF',
    );
    assert.equal(await p.getByTestId('cliente-razao_social').inputValue(), 'Outra Padaria Ltda');

    // Cancelling a new client goes back to the list, which has still one client.
    await p.getByTestId('cliente-cancelar').click();
    await p.getByTestId('clientes-lista').waitFor();
    await aguardar(
      async () => (await textos(p.locator('[data-testid^="cliente-abrir-"]'))).length === 1,
      'um cliente na lista',
    );
    await paginas.fechar();
  });

  it('editar o cadastro abre com as máscaras e salva a mudança', async () => {
    const { pagina: p } = await paginas.nova('?tela=clientes');
    await p.getByRole('button', { name: 'Padaria do Joao Ltda' }).click();
    await p.getByTestId('ficha-editar').click();
    const form = p.getByRole('form', { name: 'Editar cliente' });
    await form.waitFor();
    assert.deepEqual(await campos(p, ['documento', 'cnae', 'cep', 'telefone']), {
      documento: '11.222.333/0001-81',
      cnae: '1091-1/02',
      cep: '01001-000',
      telefone: '(19) 3234-5678',
    });
    await p.getByTestId('cliente-telefone').fill('(19) 99876-5432');
    await p.getByTestId('cliente-salvar').click();
    await p.getByTestId('ficha-titulo').waitFor();
    assert.equal(
      (await textos(p.getByTestId('ficha-endereco').locator('dd')))[4],
      '(19) 99876-5432',
    );
    await paginas.fechar();
  });

  it('importa planilhas salvas em UTF-8 e em Windows-1252, com os acentos inteiros', async () => {
    const { pagina: p, chamadas } = await paginas.nova('?tela=clientes');
    await p.getByTestId('clientes-importar').click();
    await p.getByRole('heading', { name: 'Importar clientes de planilha' }).waitFor();
    await p
      .getByText(
        'No Excel, use Arquivo › Salvar como › CSV. A primeira linha precisa ter os nomes das colunas. Obrigatórias: CNPJ (ou CPF), Razão social e Regime. Clientes que já estão no sistema não são alterados.',
      )
      .waitFor();

    // Too big: refused without reading it.
    await escolherArquivo(p, 'grande.csv', Buffer.alloc(5_242_881, 0x41));
    assert.equal(
      await texto(p.getByTestId('importar-erro')),
      'Arquivo grande demais (máximo de 5 MB). Divida a planilha em partes.',
    );
    assert.equal(chamadasDe(chamadas, 'clientes_importar_previa').length, 0);

    // Without the required columns: the back end's sentence.
    await escolherArquivo(p, 'colunas.csv', csvUtf8([['Nome', 'Cidade'], ['Fulano', 'Campinas']]));
    await aguardar(
      async () => (await p.getByTestId('importar-erro').count()) > 0,
      'a recusa da planilha sem colunas',
    );
    assert.equal(
      await texto(p.getByTestId('importar-erro')),
      'Não achei as colunas obrigatórias: CNPJ/CPF, Regime. Confira o cabeçalho na primeira linha.',
    );

    // UTF-8 (Excel's "CSV UTF-8"): three new, one already registered, one refused.
    const utf8 = csvUtf8([
      cabecalhoDaPlanilha,
      linhaDaPlanilha({
        cnpj: cnpjValido(101),
        razao: 'Açougue São João Ltda',
        fantasia: 'Açougue do João',
        regime: 'Simples Nacional',
        anexo: '1',
        cnae: '4722901',
        cidade: 'Campinas',
        uf: 'SP',
        email: 'contato@acougue.com.br',
        telefone: '19999990001',
      }),
      linhaDaPlanilha({
        cnpj: cnpjComMascara(cnpjValido(102)),
        razao: 'Confeitaria Doce Coração Ltda',
        regime: 'Lucro Presumido',
        cidade: 'Valinhos',
        uf: 'SP',
      }),
      linhaDaPlanilha({
        cnpj: cnpjValido(103),
        razao: 'Óticas Visão Clara Ltda',
        regime: 'Lucro Real',
        cidade: 'Sumaré',
        uf: 'SP',
      }),
      linhaDaPlanilha({
        cnpj: '11222333000181',
        razao: 'Padaria do Joao Ltda',
        regime: 'Simples Nacional',
        anexo: '1',
      }),
      linhaDaPlanilha({
        cnpj: '11111111111111',
        razao: 'Documento Errado Ltda',
        regime: 'Simples Nacional',
        anexo: '1',
      }),
    ]);
    await escolherArquivo(p, 'clientes-utf8.csv', utf8);
    const previa = p.getByTestId('importar-previa');
    await previa.waitFor();
    assert.equal(await p.getByTestId('importar-erro').count(), 0);
    assert.equal(await texto(p.getByTestId('importar-novos')), '3');
    assert.equal(await texto(p.getByTestId('importar-existentes')), '1');
    assert.equal(await texto(p.getByTestId('importar-problemas')), '1');
    const recusados = p.getByTestId('importar-recusados');
    await recusados.getByRole('heading', { name: 'Linhas com problema (não entram)' }).waitFor();
    assert.deepEqual(await textos(recusados.locator('tbody tr td')), [
      '6',
      '11111111111111',
      'CNPJ inválido: confira o que foi digitado.',
    ]);
    const validos = await textos(p.getByTestId('importar-validos').locator('tbody tr'));
    assert.deepEqual(validos.map((l) => l.replace(/^\d+/, '')), [
      `Açougue São João Ltda${cnpjComMascara(cnpjValido(101))}Simples NacionalNovo`,
      `Confeitaria Doce Coração Ltda${cnpjComMascara(cnpjValido(102))}Lucro PresumidoNovo`,
      `Óticas Visão Clara Ltda${cnpjComMascara(cnpjValido(103))}Lucro RealNovo`,
      'Padaria do Joao Ltda11.222.333/0001-81Simples NacionalJá existe',
    ]);
    const incluir = p.getByTestId('importar-incluir');
    assert.equal(await texto(incluir), 'Incluir 3 clientes');
    await incluir.click();
    const resultado = p.getByTestId('importar-resultado');
    await resultado.waitFor();
    assert.equal(
      await texto(resultado),
      '3 clientes incluídos. 1 já estavam no sistema e não foram alterados.',
    );
    assert.equal(await previa.count(), 0);
    const [importacao] = chamadasDe(chamadas, 'clientes_importar');
    assert.equal(
      importacao.args.conteudo,
      chamadasDe(chamadas, 'clientes_importar_previa').at(-1)!.args.conteudo,
    );

    // Windows-1252 (Excel's plain "CSV"): not UTF-8, read as Windows-1252.
    const latino = csvWindows1252([
      cabecalhoDaPlanilha,
      linhaDaPlanilha({
        cnpj: cnpjValido(104),
        razao: 'Auto Peças São Bento Ltda',
        fantasia: 'Peças São Bento',
        regime: 'Simples Nacional',
        anexo: '1',
        cnae: '4530703',
        cidade: 'São Bernardo do Campo',
        uf: 'SP',
      }),
    ]);
    assert.throws(() => new TextDecoder('utf-8', { fatal: true }).decode(latino));
    await escolherArquivo(p, 'clientes-excel.csv', latino);
    await previa.waitFor();
    assert.equal(await resultado.count(), 0);
    const enviado = String(chamadasDe(chamadas, 'clientes_importar_previa').at(-1)!.args.conteudo);
    assert.ok(enviado.startsWith('CNPJ;Razão social;'), enviado.slice(0, 40));
    assert.ok(!enviado.includes('\ufffd'));
    assert.equal(await texto(p.getByTestId('importar-novos')), '1');
    assert.equal(await texto(p.getByTestId('importar-problemas')), '0');
    assert.equal(await p.getByTestId('importar-recusados').count(), 0);
    assert.match(
      await texto(p.getByTestId('importar-validos').locator('tbody tr')),
      /Auto Peças São Bento Ltda/,
    );
    assert.equal(await texto(p.getByTestId('importar-incluir')), 'Incluir 1 cliente');
    await p.getByTestId('importar-incluir').click();
    await resultado.waitFor();
    assert.equal(await texto(resultado), '1 cliente incluído.');

    // The list has them with their accents.
    await p.getByTestId('importar-voltar').click();
    await aguardar(
      async () => (await textos(p.locator('[data-testid^="cliente-abrir-"]'))).length === 5,
      'os cinco clientes',
    );
    assert.deepEqual(
      (await textos(p.locator('[data-testid^="cliente-abrir-"]'))).sort(),
      [
        'Açougue São João Ltda',
        'Auto Peças São Bento Ltda',
        'Confeitaria Doce Coração Ltda',
        'Padaria do Joao Ltda',
        'Óticas Visão Clara Ltda',
      ].sort(),
    );
    const linhaSaoBento = p.locator('tr', { hasText: 'Auto Peças São Bento Ltda' });
    assert.equal(await texto(linhaSaoBento.locator('td').nth(3)), 'São Bernardo do Campo/SP');
    // The summary has its own command: its counts replace the title when its reply arrives.
    const resumo = p.getByTestId('clientes-resumo');
    await aguardar(async () => (await texto(resumo)) !== 'Carteira do escritório', 'o resumo');
    assert.equal(
      await texto(resumo),
      '5 ativos · 0 inativos · 4 sem responsável',
    );
    await paginas.fechar();
  });
});
