// The A1 certificates and NF-e capture panel of the notes screen in a real browser, with the
// release gate open, against the fake distribution service (which requires the client's
// certificate on every connection): the partner imports the client's A1 file through the
// dialog (a wrong password first), sees the certificate listed, runs a capture and sees what it
// filed: the note in the vault, the summary still waiting for the full note, the hour's wait.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import type { Page } from 'playwright-core';

import { dataDoEscritorio, dataNaTela } from './dados.ts';
import {
  aguardar,
  chamadasDe,
  irPara,
  paginasDeEscritorioNovo,
  semChamadasPendentes,
  texto,
  textos,
  type Chamada,
} from './navegador.ts';
import { iniciarDistribuicaoFalsa, type DistribuicaoFalsa } from './programa.ts';

const CLIENTE = 'Alfa Comércio Ltda';

interface LinhaCaptura {
  cliente_id: number;
  valido_ate: string | null;
  ultima_em: string | null;
}

// AAAA-MM-DD... as DD/MM/AAAA.
async function telaPronta(pagina: Page, chamadas: Chamada[], comando: string, antes: number) {
  await aguardar(() => chamadasDe(chamadas, comando).length > antes, `${comando} é pedido`);
  await semChamadasPendentes(pagina, chamadas);
}

describe('captura de NF-e com o certificado A1 do cliente', () => {
  let distribuicao: DistribuicaoFalsa;
  let clienteId: number;

  before(async () => {
    distribuicao = await iniciarDistribuicaoFalsa();
  });
  after(async () => {
    await distribuicao?.encerrar();
  });

  const paginas = paginasDeEscritorioNovo(() => ({ liberarRecursos: true, distribuicao }));
  const programa = () => paginas.programa();

  before(async () => {
    clienteId = await programa().valor<number>('cliente_salvar', {
      cliente: {
        documento: distribuicao.cnpj,
        razao_social: CLIENTE,
        regime: 'simples_nacional',
        uf: 'SP',
      },
    });
  });

  it('cadastra o certificado, busca as notas na Receita e mostra o que chegou', async () => {
    // The partner stays signed in after the installation.
    const { pagina: p, chamadas } = await paginas.nova();
    await p.getByTestId('moldura').waitFor();
    await irPara(p, 'notas');
    await telaPronta(p, chamadas, 'captura_listar', 0);
    const painel = p.getByTestId('painel-captura');
    const titulo = painel.getByRole('button', { name: /^Captura automática/ });
    assert.equal(await texto(titulo), 'Captura automática com certificado A1 (0 clientes)');
    await titulo.click();
    await painel.getByText('Nenhum cliente com certificado cadastrado.').waitFor();

    // A wrong password is refused on the dialog's line, and the field is emptied.
    await painel.getByRole('button', { name: 'Cadastrar certificado de um cliente' }).click();
    const dialogo = p.getByRole('dialog', { name: 'Certificado A1 do cliente' });
    await dialogo.getByLabel('Cliente').selectOption({ label: CLIENTE });
    const arquivo = dialogo.getByLabel('Arquivo do certificado (.pfx ou .p12)');
    await arquivo.setInputFiles(distribuicao.pfx);
    const senha = dialogo.getByLabel('Senha do certificado');
    await senha.fill('senha errada');
    await dialogo.getByRole('button', { name: 'Conferir e guardar' }).click();
    await dialogo.getByTestId('erro-certificado').waitFor();
    assert.equal(
      await texto(dialogo.getByTestId('erro-certificado')),
      'Senha incorreta ou arquivo de certificado inválido.',
    );
    assert.equal(await senha.inputValue(), '');

    let antes = chamadasDe(chamadas, 'captura_listar').length;
    await senha.fill(distribuicao.senha);
    await dialogo.getByRole('button', { name: 'Conferir e guardar' }).click();
    await dialogo.waitFor({ state: 'detached' });
    await telaPronta(p, chamadas, 'captura_listar', antes);
    const mensagem = p.getByTestId('mensagem-captura');
    assert.equal(await texto(mensagem), 'Certificado conferido e guardado.');
    assert.equal(await texto(titulo), 'Captura automática com certificado A1 (1 cliente)');
    const [salvo] = await programa().valor<LinhaCaptura[]>('captura_listar');
    const linha = painel.getByTestId(`captura-cliente-${clienteId}`);
    assert.deepEqual(await textos(linha.locator('td')), [
      `${CLIENTE}CLIENTE DA CAPTURA`,
      `Válido até ${dataNaTela(salvo.valido_ate!)}`,
      'ainda não buscou',
      'Buscar notasTrocarRemover',
    ]);

    // The capture: two batches, up to date; the captured note reaches the notes list.
    antes = chamadasDe(chamadas, 'captura_listar').length;
    const listasAntes = chamadasDe(chamadas, 'notas_listar').length;
    await painel.getByRole('button', { name: `Buscar notas de ${CLIENTE}` }).click();
    await telaPronta(p, chamadas, 'captura_listar', antes);
    await aguardar(
      () => chamadasDe(chamadas, 'notas_listar').length > listasAntes,
      'a lista de notas é recarregada',
    );
    await semChamadasPendentes(p, chamadas);
    assert.equal(
      await texto(mensagem),
      `${CLIENTE}: 1 nota(s) nova(s) no cofre, 1 só com o resumo (falta a ciência do cliente), ` +
        '1 evento(s). Está em dia. Pela regra da Receita, a próxima busca só pode ser feita ' +
        'daqui a 1 hora.',
    );
    const [capturado] = await programa().valor<LinhaCaptura[]>('captura_listar');
    assert.deepEqual((await textos(linha.locator('td'))).slice(2), [
      `${dataNaTela(dataDoEscritorio(Date.parse(capturado.ultima_em!)))} · 138 Documento localizado` +
        '1 nota(s) capturada(s) no total · 1 só com o resumo',
      'Aguarde 60 minTrocarRemover',
    ]);
    const buscar = linha.getByRole('button', { name: `Buscar notas de ${CLIENTE}` });
    assert.equal(await buscar.isDisabled(), true);
    const resumos = painel.getByTestId('resumos-captura');
    assert.equal(await texto(resumos.getByRole('heading')), 'Notas só com o resumo (1)');
    assert.deepEqual(await textos(resumos.locator('li')), [
      `${CLIENTE} · de Fornecedor · 15/01/2025 · R$ 1.234,56 ` +
        'chave 35260311222333000181550010000004561123456789',
    ]);
    assert.equal(await texto(p.getByTestId('notas-total')), 'Notas no cofre1');
    assert.deepEqual(
      await textos(p.getByTestId('notas-tabela').locator('tbody tr td:first-child button')),
      ['NF-e 123'],
    );
    await paginas.fechar();
  });
});
