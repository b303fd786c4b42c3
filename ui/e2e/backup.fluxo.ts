// The backup section of the settings in a real browser against the real program on a fresh
// office: health and list, a backup at once, the settings form, the recovery key and a restore
// that ends the program, whose next start brings the backup back. The tests run in order on the
// same office.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import type { Page } from 'playwright-core';

import { SOCIO, irPara, paginasDeEscritorioNovo, texto } from './navegador.ts';

async function abrirBackup(pagina: Page) {
  await irPara(pagina, 'configuracoes');
  const secao = pagina.getByTestId('secao-backup');
  await secao.waitFor();
  return secao;
}

describe('backup nas configurações', () => {
  const paginas = paginasDeEscritorioNovo();
  const programa = () => paginas.programa();

  it('sem backup, faz um agora e ele aparece na lista', async () => {
    const { pagina } = await paginas.nova();
    const secao = await abrirBackup(pagina);
    assert.equal(await texto(pagina.getByTestId('backup-saude')), 'Nenhum backup feito ainda');
    assert.equal(await pagina.getByTestId('backup-saude').getAttribute('data-saude'), 'critico');
    assert.match(await texto(secao), /Backups \(0\)Nenhum backup ainda\./);

    await pagina.getByTestId('backup-agora').click();
    await pagina.getByText('Backup feito e conferido.').waitFor();
    assert.equal(await pagina.getByTestId('backup-saude').getAttribute('data-saude'), 'ok');
    assert.match(
      await texto(pagina.getByTestId('backup-saude')),
      /^Último backup: \d\d\/\d\d\/\d{4} \d\d:\d\d \(Manual\)$/,
    );
    assert.match(
      await texto(pagina.getByTestId('backup-lista')),
      /Manual · \d+ KB · este computador · /,
    );
    await paginas.fechar();
  });

  it('o formulário mostra a recusa do programa e depois salva', async () => {
    const { pagina } = await paginas.nova();
    await abrirBackup(pagina);
    await pagina.getByTestId('backup-ativo').uncheck();
    await pagina.getByTestId('backup-intervalo').selectOption('12');
    assert.equal(
      await pagina.getByTestId('backup-pasta-extra').getAttribute('placeholder'),
      'ex.: /media/backup/Quorvel',
    );
    await pagina.getByTestId('backup-pasta-extra').fill('pen drive');
    await pagina.getByTestId('backup-salvar').click();
    await pagina.getByText('Informe a pasta completa, por exemplo /media/backup/Quorvel.').waitFor();
    assert.equal(await pagina.getByTestId('backup-pasta-extra').inputValue(), 'pen drive');

    await pagina.getByTestId('backup-pasta-extra').fill('   ');
    await pagina.getByTestId('backup-salvar').click();
    await pagina.getByText('Configuração do backup salva.').waitFor();
    const situacao = await programa().valor<{
      ativo: boolean;
      intervaloHoras: number;
      pastaExtra: null;
    }>('backup_situacao');
    assert.deepEqual(
      [situacao.ativo, situacao.intervaloHoras, situacao.pastaExtra],
      [false, 12, null],
    );
    await paginas.fechar();
  });

  it('a chave de recuperação pede a senha do sócio', async () => {
    const { pagina } = await paginas.nova();
    const secao = await abrirBackup(pagina);
    assert.match(await texto(pagina.getByTestId('backup-caixa-chave')), /^Anote a chave/);
    await pagina.getByTestId('backup-ver-chave').click();
    await pagina.getByTestId('chave-senha').fill('errada');
    await pagina.getByTestId('chave-mostrar').click();
    await pagina.getByTestId('chave-erro').getByText('Usuário ou senha incorretos.').waitFor();
    assert.equal(await pagina.getByTestId('chave-senha').inputValue(), '');

    await pagina.getByTestId('chave-senha').fill(SOCIO.senha);
    await pagina.getByTestId('chave-senha').press('Enter');
    const chave = await texto(pagina.getByTestId('chave-recuperacao'));
    // 52 characters of the key and the 4 of its check, in groups of four.
    assert.match(chave, /^[A-Z2-7]{4}(-[A-Z2-7]{4}){12}-[0-9A-F]{4}$/);
    await pagina.getByRole('button', { name: 'Já anotei' }).click();
    assert.match(
      await texto(secao.getByTestId('backup-caixa-chave')),
      /^A chave de recuperação já foi anotada\./,
    );
    await paginas.fechar();
  });

  it('restaurar pede a senha, prepara e o programa volta com o backup', async () => {
    const { pagina } = await paginas.nova();
    await abrirBackup(pagina);
    await pagina.getByRole('button', { name: /^Restaurar backup de / }).first().click();
    const dialogo = pagina.getByTestId('dialogo-restaurar');
    assert.match(await texto(dialogo), /\(Escritório Modelo, /);
    assert.equal(await dialogo.getByTestId('restaurar-chave').count(), 0, 'same key: no key field');
    await dialogo.getByTestId('restaurar-senha').fill('errada');
    await dialogo.getByTestId('restaurar-confirmar').click();
    await dialogo.getByText('Usuário ou senha incorretos.').waitFor();
    assert.equal(await dialogo.getByTestId('restaurar-senha').inputValue(), '');

    await dialogo.getByTestId('restaurar-senha').fill(SOCIO.senha);
    await dialogo.getByTestId('restaurar-confirmar').click();
    await pagina
      .getByText('Restauração preparada. O programa vai reiniciar com os dados do backup.')
      .waitFor();
    assert.equal(await dialogo.count(), 0);
    await paginas.fechar();

    // The program ends by itself to restart; the next start completes the restore.
    await programa().reiniciar();
    await programa().valor('gestao_entrar', { login: SOCIO.login, senha: SOCIO.senha });
    const situacao = await programa().valor<{
      ativo: boolean;
      intervaloHoras: number;
      backups: { motivo: string }[];
    }>('backup_situacao');
    // The settings saved after the backup are gone with the data they were stored in.
    assert.notDeepEqual([situacao.ativo, situacao.intervaloHoras], [false, 12]);
    assert.ok(
      situacao.backups.some((b) => b.motivo === 'antes-de-restaurar'),
      'the safety backup made before the restore is listed',
    );
  });
});
