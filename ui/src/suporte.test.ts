import { describe, expect, it } from 'vitest';

import { linkSuporteWhatsApp, numeroInternacional, numeroParaExibir } from './suporte';

describe('contato do suporte', () => {
  it('mostra o número na forma de leitura', () => {
    expect(numeroParaExibir('5511999990000')).toBe('(11) 99999-0000');
    expect(numeroParaExibir('+55 (11) 3333-4444')).toBe('(11) 3333-4444');
    expect(numeroParaExibir('0800')).toBe('0800');
  });

  it('usa os dígitos internacionais no link', () => {
    expect(numeroInternacional('(11) 99999-0000')).toBe('5511999990000');
    expect(numeroInternacional('5511999990000')).toBe('5511999990000');
  });

  it('leva a mensagem com a versão, codificada', () => {
    expect(linkSuporteWhatsApp('1.0.0', '5511999990000')).toBe(
      'https://wa.me/5511999990000?text=Ol%C3%A1!%20Preciso%20de%20ajuda%20com%20o%20Quorvel%201.0.0',
    );
    expect(linkSuporteWhatsApp('', '5511999990000')).toBe(
      'https://wa.me/5511999990000?text=Ol%C3%A1!%20Preciso%20de%20ajuda%20com%20o%20Quorvel',
    );
  });
});
