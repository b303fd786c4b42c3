// The IBS/CBS conference screen in a real browser, with the release gate open, against the
// stand-in reference calculator the program launches: the screen starts on the notes with a
// divergence, confers the pending note (its values agree within a centavo), and puts the month
// back in the queue.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import type { Page } from 'playwright-core';

import {
  aguardar,
  chamadasDe,
  irPara,
  paginasDeEscritorioNovo,
  semChamadasPendentes,
  texto,
  type Chamada,
} from './navegador.ts';
import { xmlNfe } from './notas-xml.ts';

const CLIENTE = '11222333000181';

// The calculator's answer for the one item of the test NF-e (0.10 state IBS, 0.00 municipal IBS,
// 0.90 CBS in the note): one centavo of difference in the CBS still agrees.
const calculadora = {
  rotas: {
    '/api/calculadora/dados-abertos/versao': {
      corpo: JSON.stringify({ versaoApp: '1.2', versaoDb: '2025.10' }),
    },
    '/api/calculadora/observabilidade/regime-geral': {
      corpo: JSON.stringify({
        objetos: [
          {
            nObj: 1,
            estadoItem: 'CALCULADO',
            tribCalc: {
              IBSCBS: {
                gIBSCBS: {
                  gIBSUF: { vIBSUF: '0.10' },
                  gIBSMun: { vIBSMun: '0.00' },
                  gCBS: { vCBS: '0.91' },
                },
              },
            },
          },
        ],
      }),
    },
  },
};

async function telaPronta(pagina: Page, chamadas: Chamada[], antes: number): Promise<void> {
  await aguardar(() => chamadasDe(chamadas, 'notas_listar').length > antes, 'a lista é pedida');
  await semChamadasPendentes(pagina, chamadas);
}

describe('conferência do IBS/CBS com a calculadora', () => {
  const paginas = paginasDeEscritorioNovo(() => ({ liberarRecursos: true, calculadora }));
  const programa = () => paginas.programa();

  it('confere a nota pendente e reabre o mês', async () => {
    // The partner stays signed in after the installation.
    const { pagina: p, chamadas } = await paginas.nova();
    await p.getByTestId('moldura').waitFor();
    await programa().valor('cliente_salvar', {
      cliente: { documento: CLIENTE, razao_social: 'Cliente Emitente Ltda', regime: 'lucro_real' },
    });
    const importacao = await programa().valor<{ importadas: number }>('notas_importar', {
      arquivos: [{ nome: 'a.xml', conteudo: xmlNfe({ emitente: CLIENTE, destinatario: '11444777000161', numero: 7 }) }],
    });
    assert.equal(importacao.importadas, 1);
    await aguardar(
      async () =>
        ((await programa().valor<{ estado: string }>('calculadora_situacao')).estado) === 'pronta',
      'a calculadora fica pronta',
      30_000,
    );

    await irPara(p, 'conferencia');
    await telaPronta(p, chamadas, 0);
    assert.equal(await texto(p.getByRole('heading', { level: 1 })), 'Conferência de notas');
    assert.equal(await p.getByTestId('notas-situacao').inputValue(), 'divergente');
    assert.equal(
      await texto(p.getByTestId('notas-vazia')),
      'Nenhuma nota neste filtroMude a situação para ver as notas conferidas ou a conferir.',
    );
    assert.equal(await texto(p.getByTestId('notas-pendentes')), 'A conferir1');

    let antes = chamadasDe(chamadas, 'notas_listar').length;
    await p.getByTestId('notas-conferir').click();
    await telaPronta(p, chamadas, antes);
    assert.equal(
      await texto(p.getByTestId('notas-sucesso')),
      '1 notas conferidas: 1 sem divergência e 0 com divergência.',
    );
    assert.equal(await texto(p.getByTestId('notas-ok')), 'Conferidas sem divergência1');

    await p.getByTestId('notas-conferir-de-novo').click();
    assert.equal(
      await texto(p.getByTestId('notas-erro')),
      'Escolha a competência para conferir de novo.',
    );
    antes = chamadasDe(chamadas, 'notas_listar').length;
    await p.getByTestId('notas-competencia').fill('2026-03');
    await telaPronta(p, chamadas, antes);
    antes = chamadasDe(chamadas, 'notas_listar').length;
    await p.getByTestId('notas-conferir-de-novo').click();
    await telaPronta(p, chamadas, antes);
    assert.equal(
      await texto(p.getByTestId('notas-sucesso')),
      '1 notas voltaram para "A conferir". Clique em Conferir pendentes.',
    );
    assert.equal(await texto(p.getByTestId('notas-pendentes')), 'A conferir1');
    await paginas.fechar();
  });
});
