// Cloud backup in a real browser against the real program and the fake maker's platform, which
// keeps what is sent to it. On a fresh installation the first run's box opens the restore dialog:
// the mobile is masked as typed, the code goes out after the human check (answered by the driver
// at once), a wrong code is the platform's refusal, and an office with nothing in the cloud says
// so and goes back to the first step as it was. Then an office switches cloud backup on, its next
// backup goes up, and another fresh installation brings that office back from the cloud.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import type { Browser, Page } from 'playwright-core';

import {
  SOCIO,
  abrir,
  aguardar,
  abrirNavegador,
  chamadasDe,
  entrar,
  irPara,
  novaPagina,
  paginasDeEscritorioNovo,
  paginasDoTeste,
  plataformaDoArquivo,
  semErrosDeScript,
  texto,
} from './navegador.ts';
import { iniciarPrograma, type Programa } from './programa.ts';

// One platform for the file: the first describe finds its cloud still empty.
const plataforma = plataformaDoArquivo();
const TOKEN = 'tok-nuvem';

// From the dialog's mobile step to its list, with the right code.
async function confirmarConta(p: Page) {
  await p.getByTestId('nuvem-celular').pressSequentially('11987654321');
  await p.getByTestId('nuvem-enviar-codigo').click();
  await p.getByTestId('nuvem-codigo').fill('123456');
  await p.getByTestId('nuvem-confirmar').click();
}

describe('restaurar da nuvem na primeira execução', () => {
  let programa: Programa;
  let navegador: Browser;
  before(async () => {
    [programa, navegador] = await Promise.all([
      iniciarPrograma({ plataforma: plataforma(), tokenConfirmacao: TOKEN }),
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

describe('backup na nuvem de um escritório a outro computador', () => {
  const origem = paginasDeEscritorioNovo(() => ({
    plataforma: plataforma(),
    tokenConfirmacao: TOKEN,
  }));

  it('o sócio confirma a conta, liga o backup na nuvem e o próximo backup sobe', async () => {
    const { pagina: p, chamadas } = await origem.nova();
    await irPara(p, 'configuracoes');
    const bloco = p.getByTestId('bloco-nuvem');
    assert.equal(await bloco.getAttribute('data-ativa'), 'false');
    // Switching on needs the account: the refusal for lack of it offers the two code steps,
    // and once the code is confirmed the switch is asked again by itself.
    assert.equal(await p.getByTestId('nuvem-ligar').isDisabled(), true);
    await p.getByTestId('nuvem-consentimento').check();
    await p.getByTestId('nuvem-ligar').click();
    const conta = p.getByTestId('dialogo-conta');
    await conta.waitFor();
    await p.getByTestId('conta-celular').pressSequentially('11987654321');
    await p.getByTestId('conta-enviar-codigo').click();
    await conta.getByText('Código de 6 números enviado pelo WhatsApp para (11) 98765-4321').waitFor();
    await p.getByTestId('conta-codigo').fill('123456');
    await p.getByTestId('conta-confirmar').click();
    await p.getByTestId('nuvem-envio').getByText(/^Ainda nenhum envio: vai no próximo backup\./).waitFor();
    assert.equal(await bloco.getAttribute('data-ativa'), 'true');
    assert.equal(await conta.count(), 0);
    // Refused once for lack of the account, then asked again after the code.
    assert.equal(chamadasDe(chamadas, 'backup_nuvem_ativar').length, 2);
    assert.match(await texto(p.getByTestId('nuvem-envio')), / Ligado por ana em \d\d\/\d\d\/\d{4} \d\d:\d\d\.$/);

    await p.getByTestId('backup-agora').click();
    await p.getByText('Backup feito e conferido.').waitFor();
    assert.match(
      await texto(p.getByTestId('nuvem-envio')),
      /^Último envio: \d\d\/\d\d\/\d{4} \d\d:\d\d\. Ligado por ana /,
    );
    assert.equal(await p.getByTestId('nuvem-ultimo-erro').count(), 0);
    await origem.fechar();
  });

  it('uma instalação nova escolhe o backup da nuvem e volta com o escritório', async () => {
    const [programa, navegador] = await Promise.all([
      iniciarPrograma({ plataforma: plataforma(), tokenConfirmacao: TOKEN }),
      abrirNavegador(),
    ]);
    try {
      const { contexto, pagina: p, mensagens, chamadas } = await novaPagina(navegador);
      await abrir(p, programa);
      await p.getByTestId('instalacao-restaurar-nuvem').click();
      await confirmarConta(p);
      const opcoes = p.getByTestId('nuvem-opcao');
      await opcoes.first().waitFor();
      assert.equal(await opcoes.count(), 1);
      assert.match(
        await texto(opcoes.first()),
        /\d\d\/\d\d\/\d{4} \d\d:\d\dManual · Computador do escritório · \d+ KB$/,
      );
      await p.getByTestId('nuvem-restaurar').click();
      await p.getByTestId('nuvem-baixando').waitFor();
      // Downloaded, checked and staged: the reply comes before the program ends itself.
      await aguardar(
        () => chamadasDe(chamadas, 'backup_nuvem_restaurar').some((c) => c.respondida),
        'a restauração responde',
      );
      await contexto.close();
      semErrosDeScript(mensagens);

      // The program ends by itself to restart; the next start is the office that was sent.
      await programa.reiniciar();
      const { contexto: outro, pagina: depois, mensagens: ditas } = await novaPagina(navegador);
      await abrir(depois, programa);
      await depois.getByTestId('entrada').waitFor();
      await entrar(depois, SOCIO.login, SOCIO.senha);
      await depois.getByTestId('moldura').getByText('Escritório Modelo').first().waitFor();
      await outro.close();
      semErrosDeScript(ditas);
    } finally {
      await navegador.close();
      await programa.encerrar();
    }
  });
});
