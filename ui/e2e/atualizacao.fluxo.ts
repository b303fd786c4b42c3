// The update banner and the About section in a real browser against the real program and the fake
// maker's platform, which offers version 1.1.0 to 1.0.0 without serving its package: About's check
// finds it, the banner shows at once, its notes open, and the installation fails with the
// program's sentence, leaving the button usable again.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { irPara, paginasDeEscritorioNovo, plataformaDoArquivo, texto } from './navegador.ts';

describe('atualização do programa', () => {
  const plataforma = plataformaDoArquivo();
  const paginas = paginasDeEscritorioNovo(() => ({ plataforma: plataforma() }));

  it('a verificação do Sobre acha a versão nova e a faixa aparece', async () => {
    const { pagina: p } = await paginas.nova();
    assert.equal(await p.getByTestId('faixa-atualizacao').count(), 0, 'nothing known yet');
    await irPara(p, 'configuracoes');
    assert.equal(await texto(p.getByTestId('sobre-versao')), 'Versão 1.0.0');
    await p.getByTestId('sobre-procurar').click();
    await p.getByTestId('sobre-mensagem').waitFor();
    assert.equal(
      await texto(p.getByTestId('sobre-mensagem')),
      'Versão 1.1.0 disponível. Use "Atualizar agora" na faixa do alto da tela ' +
        '(coordenador ou sócio).',
    );
    const faixa = p.getByTestId('faixa-atualizacao');
    await faixa.waitFor();
    assert.match(await texto(faixa), /^Nova versão 1\.1\.0 disponível\./);

    await faixa.getByRole('button', { name: 'Ver novidades' }).click();
    const dialogo = p.getByTestId('dialogo-novidades');
    assert.equal(await texto(dialogo.getByTestId('novidades-notas')), 'Correções e melhorias.');
    await dialogo.getByTestId('atualizar-agora').click();
    await dialogo.getByTestId('novidades-erro').waitFor({ timeout: 60_000 });
    assert.equal(
      await texto(dialogo.getByTestId('novidades-erro')),
      'A atualização não foi instalada (download incompleto ou assinatura que não confere). ' +
        'A versão atual continua funcionando.',
    );
    assert.equal(await dialogo.getByTestId('atualizar-agora').isDisabled(), false);
    await dialogo.getByRole('button', { name: 'Lembrar mais tarde' }).click();
    await faixa.getByRole('button', { name: 'Lembrar mais tarde' }).click();
    assert.equal(await faixa.count(), 0);
    await paginas.fechar();
  });
});
