// The partner's forgotten password, in a real browser against the real program and the fake
// maker's platform: the office's account gets its confirmed mobile the way the cloud confirmation
// leaves it, then the sign-in screen's recovery card asks for the code (the driver answers the
// human-check window at once), a wrong code is refused, the right one sets the new password, and
// the partner signs in with it.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import {
  chamadasDe,
  entrar,
  paginasDeEscritorioNovo,
  plataformaDoArquivo,
  SOCIO,
  texto,
} from './navegador.ts';

describe('recuperação da senha do sócio', () => {
  const plataforma = plataformaDoArquivo();
  const paginas = paginasDeEscritorioNovo(() => ({
    plataforma: plataforma(),
    tokenConfirmacao: 'tok-navegador',
  }));

  it('o cartão manda o código, troca a senha e o sócio entra com ela', async () => {
    const programa = paginas.programa();
    await programa.valor('backup_nuvem_pedir_codigo', { celular: '11987654321' });
    await programa.valor('backup_nuvem_confirmar', { celular: '11987654321', codigo: '123456' });
    await programa.valor('gestao_sair');

    const { pagina: p, chamadas } = await paginas.nova();
    await p.getByTestId('entrada-esqueci').click();
    await p.getByText('Recuperar a senha do sócio').waitFor();
    await p.getByText('o celular do sócio cadastrado na conta deste programa').waitFor();
    assert.match(await texto(p.getByTestId('recuperacao')), /WhatsApp \(11\) 9\*\*\*\*-4321, o/);

    await p.getByTestId('recuperacao-pedir').click();
    await p.getByTestId('recuperacao-enviado').waitFor();
    assert.equal(
      await texto(p.getByTestId('recuperacao-enviado')),
      'Código enviado para (11) 9****-4321. Ele vale por alguns minutos.',
    );
    assert.match(await texto(p.getByTestId('recuperacao')), /Usuário do sócio: ana \(Ana Paula/);

    // A wrong code is the platform's refusal, shown as it came.
    await p.getByTestId('recuperacao-codigo').fill('000000');
    await p.getByTestId('recuperacao-senha').fill('senha-nova');
    await p.getByTestId('recuperacao-repetir').fill('senha-nova');
    await p.getByTestId('recuperacao-trocar').click();
    await p.getByTestId('recuperacao-erro').waitFor();
    assert.equal(
      await texto(p.getByTestId('recuperacao-erro')),
      'Código errado ou vencido. Peça um código novo.',
    );

    await p.getByTestId('recuperacao-codigo').fill('123456');
    await p.getByTestId('recuperacao-trocar').click();
    await p.getByTestId('entrada-recado').waitFor();
    assert.equal(
      await texto(p.getByTestId('entrada-recado')),
      'Senha trocada. Entre com a senha nova.',
    );
    assert.deepEqual(
      chamadasDe(chamadas, 'senha_recuperar_confirmar').map((c) => c.args),
      [
        { codigo: '000000', login: SOCIO.login, senha: 'senha-nova' },
        { codigo: '123456', login: SOCIO.login, senha: 'senha-nova' },
      ],
    );
    await entrar(p, SOCIO.login, 'senha-nova');
    await paginas.fechar();
  });
});
