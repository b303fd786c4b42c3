import { describe, expect, it } from 'vitest';

import { TEXTOS_LINUX, TEXTOS_SISTEMA, TEXTOS_WINDOWS, textosDoSistema } from './sistema';

describe('textos do sistema', () => {
  it('o Linux é o sistema sem configuração e o Windows só quando a compilação diz', () => {
    expect(TEXTOS_SISTEMA).toBe(TEXTOS_LINUX);
    expect(textosDoSistema(undefined)).toBe(TEXTOS_LINUX);
    expect(textosDoSistema('linux')).toBe(TEXTOS_LINUX);
    expect(textosDoSistema('windows')).toBe(TEXTOS_WINDOWS);
  });

  it.each(Object.keys(TEXTOS_LINUX) as (keyof typeof TEXTOS_LINUX)[])(
    '%s: no Linux não fala do Windows nem de caminhos dele',
    (chave) => {
      expect(TEXTOS_LINUX[chave]).not.toMatch(/Windows|[A-Z]:\\/);
      expect(TEXTOS_WINDOWS[chave]).not.toBe(TEXTOS_LINUX[chave]);
    },
  );
});
