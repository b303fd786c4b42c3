// The remote-support section of the settings in a real browser against the real program and the
// fake maker's platform, with the office's account confirmed: the account's past session is
// listed with its duration and marks, and the check for a request answers. Without the account
// at the page's start, entering it from the section joins the realtime channel at once; the
// section's line about a request found goes once the request is answered.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  argumentosDoCompartilhamento,
  pedirPeloCanal,
  primeiraVerificacao,
  rotaDeTeste,
} from './atendente.ts';
import {
  aguardar,
  irPara,
  paginasDeEscritorioNovo,
  plataformaDoArquivo,
  texto,
} from './navegador.ts';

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

describe('suporte remoto com a conta KX entrada depois da abertura', () => {
  const plataforma = plataformaDoArquivo();
  const paginas = paginasDeEscritorioNovo(
    () => ({ plataforma: plataforma(), tokenConfirmacao: 'tok-suporte' }),
    () => argumentosDoCompartilhamento(plataforma()),
  );
  const idDoPedido = (n: number) => `0190b2c4-1a2b-7c3d-8e4f-00000000020${n}`;

  it('entrar na conta KX traz o pedido pelo canal; a linha do pedido some quando ele é respondido', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    // The first check is refused: this computer holds no account session yet.
    await primeiraVerificacao(chamadas);

    await irPara(p, 'configuracoes');
    await p.getByTestId('suporte-entrar-conta').click();
    const conta = p.getByTestId('dialogo-conta');
    await p.getByTestId('conta-celular').pressSequentially('11987654321');
    await p.getByTestId('conta-enviar-codigo').click();
    await conta.getByText('Código de 6 números enviado pelo WhatsApp para (11) 98765-4321').waitFor();
    await p.getByTestId('conta-codigo').fill('123456');
    await p.getByTestId('conta-confirmar').click();
    await p.getByTestId('suporte-atendimento').first().waitFor();

    // A request made now reaches the page through the channel it has just joined.
    await pedirPeloCanal(plataforma(), p, chamadas, idDoPedido(1));
    await p.getByRole('button', { name: 'Recusar' }).click();

    // A request found by the button: the line and the question together, then only the line
    // goes once the question is answered.
    await rotaDeTeste(plataforma(), '/teste/suporte/pedido', { id: idDoPedido(2) });
    await p.getByTestId('suporte-verificar').click();
    const resultado = p.getByTestId('suporte-resultado');
    await resultado.waitFor();
    assert.equal(
      await texto(resultado),
      'Bia da Telmaris pediu para ver a sua tela. Responda na pergunta que apareceu.',
    );
    await p.getByRole('button', { name: 'Recusar' }).click();
    await aguardar(async () => (await resultado.count()) === 0, 'a linha do pedido some');
    await paginas.fechar();
  });
});
