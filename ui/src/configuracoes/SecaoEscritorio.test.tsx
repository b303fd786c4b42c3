import { describe, expect, it, vi } from 'vitest';

import { instalarProgramaFalso } from '../teste/programaFalso';
import { digitar, enviar, montar, porTestid, talvezPorTestid, texto } from '../teste/montar';
import { SecaoEscritorio } from './SecaoEscritorio';

const loja = { nome: 'Contábil Aurora', razao_social: null, cnpj: null, telefone: null, cep: null };

function montarSecao(pode = true, aoAlterar = vi.fn(), aoSessaoPerdida = vi.fn()) {
  return montar(
    <SecaoEscritorio
      escritorio={loja}
      podeAlterarEscritorio={pode}
      aoAlterarEscritorio={aoAlterar}
      aoSessaoPerdida={aoSessaoPerdida}
    />,
  );
}

describe('seção do escritório', () => {
  it('sem configurar_loja o nome fica travado, com o aviso e sem botão', async () => {
    instalarProgramaFalso();
    const caixa = await montarSecao(false);
    expect((porTestid('escritorio-nome') as HTMLInputElement).disabled).toBe(true);
    expect(talvezPorTestid('escritorio-salvar')).toBeNull();
    expect(texto(caixa)).toContain('Só o sócio ou o coordenador pode trocar o nome.');
  });

  it('o mesmo nome com espaços a mais não habilita o botão', async () => {
    instalarProgramaFalso();
    await montarSecao();
    const salvar = porTestid('escritorio-salvar') as HTMLButtonElement;
    expect(salvar.disabled).toBe(true);
    await digitar(porTestid('escritorio-nome'), '  Contábil   Aurora ');
    expect(salvar.disabled).toBe(true);
    await digitar(porTestid('escritorio-nome'), 'Contábil Aurora 2');
    expect(salvar.disabled).toBe(false);
  });

  it('um nome de 41 caracteres mostra a mensagem sem chamar o programa', async () => {
    const programa = instalarProgramaFalso();
    await montarSecao();
    await digitar(porTestid('escritorio-nome'), 'a'.repeat(41));
    await enviar(porTestid('escritorio-salvar'));
    expect(texto(porTestid('escritorio-mensagem'))).toBe(
      'O nome do escritório pode ter no máximo 40 caracteres.',
    );
    expect(programa.de('alterar_nome_escritorio')).toHaveLength(0);
    // Digitar apaga a mensagem.
    await digitar(porTestid('escritorio-nome'), 'Aurora');
    expect(talvezPorTestid('escritorio-mensagem')).toBeNull();
  });

  it('salva o nome como digitado e entrega o registro devolvido', async () => {
    const aoAlterar = vi.fn();
    const programa = instalarProgramaFalso({
      alterar_nome_escritorio: () => ({ ...loja, nome: 'Aurora Contábil' }),
    });
    await montarSecao(true, aoAlterar);
    await digitar(porTestid('escritorio-nome'), ' Aurora  Contábil ');
    await enviar(porTestid('escritorio-salvar'));
    expect(programa.de('alterar_nome_escritorio')).toEqual([{ nome: ' Aurora  Contábil ' }]);
    expect(aoAlterar).toHaveBeenCalledWith(expect.objectContaining({ nome: 'Aurora Contábil' }));
    expect((porTestid('escritorio-nome') as HTMLInputElement).value).toBe('Aurora Contábil');
    expect(texto(porTestid('escritorio-mensagem'))).toBe(
      'Nome alterado. Ele já aparece em todas as telas.',
    );
  });

  it('mostra a recusa, ou o texto padrão, e a sessão perdida devolve à entrada', async () => {
    const aoSessaoPerdida = vi.fn();
    const programa = instalarProgramaFalso({
      alterar_nome_escritorio: () => {
        throw 'O nome do escritório tem caracteres que não podem ser impressos.';
      },
    });
    await montarSecao(true, vi.fn(), aoSessaoPerdida);
    await digitar(porTestid('escritorio-nome'), 'Outro');
    await enviar(porTestid('escritorio-salvar'));
    expect(texto(porTestid('escritorio-mensagem'))).toBe(
      'O nome do escritório tem caracteres que não podem ser impressos.',
    );
    programa.responder('alterar_nome_escritorio', () => {
      throw new Error('perdida');
    });
    await enviar(porTestid('escritorio-salvar'));
    expect(texto(porTestid('escritorio-mensagem'))).toBe(
      'Não foi possível alterar o nome. Tente de novo.',
    );
    expect(aoSessaoPerdida).not.toHaveBeenCalled();
    programa.responder('alterar_nome_escritorio', () => {
      throw 'Entre com seu usuário e senha.';
    });
    await enviar(porTestid('escritorio-salvar'));
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});
