// Restoring from the cloud on a fresh installation, in a real browser against the real program
// and the fake maker's platform: the first run's box opens the dialog, the mobile is masked as
// typed, the code goes out after the human check (answered by the driver at once), a wrong code
// is the platform's refusal, and an office with nothing in the cloud says so and goes back to the
// first step as it was.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import type { Browser } from 'playwright-core';

import {
  abrirNavegador,
  chamadasDe,
  paginasDoTeste,
  plataformaDoArquivo,
  texto,
} from './navegador.ts';
import { iniciarPrograma, type Programa } from './programa.ts';

describe('restaurar da nuvem na primeira execução', () => {
  const plataforma = plataformaDoArquivo();
  let programa: Programa;
  let navegador: Browser;
  before(async () => {
    [programa, navegador] = await Promise.all([
      iniciarPrograma({ plataforma: plataforma(), tokenConfirmacao: 'tok-nuvem' }),
      abrirNavegador(),
    ]);
  });
  after(async () => {
    await navegador?.close();
    await programa?.encerrar();
  });
  const paginas = paginasDoTeste(() => ({ navegador, programa }));

  it('o código confirma o sócio e a nuvem sem backups diz isso', async () => {
    const { pagina: p, chamadas } = await paginas.nova();
    await p.getByTestId('instalacao-nome-escritorio').fill('Escritório Novo');
    await p.getByTestId('instalacao-restaurar-nuvem').click();
    const dialogo = p.getByTestId('dialogo-nuvem');
    await p.getByTestId('nuvem-celular').pressSequentially('4a7987654321999');
    assert.equal(await p.getByTestId('nuvem-celular').inputValue(), '(47) 98765-4321');
    await p.getByTestId('nuvem-celular').fill('');
    await p.getByTestId('nuvem-celular').pressSequentially('11987654321');
    await p.getByTestId('nuvem-enviar-codigo').click();
    await dialogo
      .getByText('Código de 6 números enviado pelo WhatsApp para (11) 98765-4321')
      .waitFor();

    await p.getByTestId('nuvem-codigo').fill('000000');
    await p.getByTestId('nuvem-confirmar').click();
    assert.equal(
      await texto(p.getByTestId('nuvem-erro')),
      'Código errado ou vencido. Peça um código novo.',
    );
    await p.getByTestId('nuvem-codigo').fill('123456');
    await p.getByTestId('nuvem-confirmar').click();
    await dialogo.getByText('Não há backups deste escritório na nuvem.').waitFor();
    assert.equal(await p.getByTestId('nuvem-restaurar').count(), 0);
    assert.deepEqual(
      chamadasDe(chamadas, 'backup_nuvem_confirmar').map((c) => c.args),
      [
        { celular: '(11) 98765-4321', codigo: '000000' },
        { celular: '(11) 98765-4321', codigo: '123456' },
      ],
    );

    await p.getByRole('button', { name: 'Fechar' }).click();
    assert.equal(await dialogo.count(), 0);
    assert.equal(await p.getByTestId('instalacao').getAttribute('data-passo'), '1');
    assert.equal(
      await p.getByTestId('instalacao-nome-escritorio').inputValue(),
      'Escritório Novo',
    );
    await paginas.fechar();
  });
});
