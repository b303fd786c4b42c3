// The remote-support section of the settings in a real browser against the real program and the
// fake maker's platform, with the office's account confirmed: the account's past session is
// listed with its duration and marks, and the check for a request answers.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { irPara, paginasDeEscritorioNovo, plataformaDoArquivo, texto } from './navegador.ts';

describe('suporte remoto nas configurações', () => {
  const plataforma = plataformaDoArquivo();
  const paginas = paginasDeEscritorioNovo(() => ({
    plataforma: plataforma(),
    tokenConfirmacao: 'tok-suporte',
  }));

  it('lista o atendimento da conta e verifica o pedido', async () => {
    const programa = paginas.programa();
    await programa.valor('backup_nuvem_pedir_codigo', { celular: '11987654321' });
    await programa.valor('backup_nuvem_confirmar', { celular: '11987654321', codigo: '123456' });

    const { pagina: p } = await paginas.nova();
    await irPara(p, 'configuracoes');
    const secao = p.getByTestId('secao-suporte');
    await secao.waitFor();
    const linha = secao.getByTestId('suporte-atendimento');
    await linha.waitFor();
    // The session's moment is shown in local time.
    assert.match(
      await texto(linha),
      /^\d\d\/12\/2026 \d\d:01Bia da Telmaris · computador ESCRITORIO · 19 minUsou mouse e tecladoAtendido$/,
    );
    await p.getByTestId('suporte-verificar').click();
    await p.getByTestId('suporte-resultado').waitFor();
    assert.equal(
      await texto(p.getByTestId('suporte-resultado')),
      'Nenhum pedido de suporte no momento. Combine com o atendente e clique de novo quando ele pedir.',
    );
    await paginas.fechar();
  });
});
