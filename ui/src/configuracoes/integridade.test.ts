import { describe, expect, it } from 'vitest';

import { mensagensDoAlerta, textoDoAlerta } from './integridade';

describe('alerta de auditoria e selo', () => {
  it('sem nada quebrado não há alerta', () => {
    expect(mensagensDoAlerta(null, null)).toEqual([]);
    expect(mensagensDoAlerta(null, { violados: 0, refeito: false })).toEqual([]);
    expect(textoDoAlerta([], '(11) 99999-0000')).toBeNull();
  });

  it('junta as mensagens na ordem auditoria, selos violados, chave refeita', () => {
    const mensagens = mensagensDoAlerta(17, { violados: 2, refeito: true });
    expect(mensagens).toEqual([
      'O registro de auditoria nº 17 foi apagado ou alterado por fora do programa.',
      '2 usuários foram alterados por fora do programa e não podem entrar.',
      'A proteção dos usuários foi refeita neste computador (normal só se o sistema foi reinstalado ou se um backup foi restaurado em outro computador).',
    ]);
    expect(textoDoAlerta(mensagens.slice(0, 1), '(11) 99999-0000')).toBe(
      'Atenção: O registro de auditoria nº 17 foi apagado ou alterado por fora do programa. Faça um backup e fale com a Telmaris: (11) 99999-0000',
    );
  });

  it('um usuário só fica no singular', () => {
    expect(mensagensDoAlerta(null, { violados: 1, refeito: false })).toEqual([
      '1 usuário foi alterado por fora do programa e não pode entrar.',
    ]);
  });
});
