import { describe, expect, it } from 'vitest';

import {
  ehTeclaDeEmergencia,
  TEXTOS_LINUX,
  TEXTOS_SISTEMA,
  TEXTOS_WINDOWS,
  textosDoSistema,
} from './sistema';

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

  it.each([
    // name, ctrl, alt, shift, key, taken
    ['Ctrl+Shift+F12', true, false, true, 'F12', true],
    ['Ctrl+Shift+F12', true, true, true, 'F12', true],
    ['Ctrl+Shift+F12', true, true, false, 'F12', false],
    ['Ctrl+Shift+F12', false, false, true, 'F12', false],
    ['Ctrl+Shift+F12', true, false, true, 'F11', false],
    ['Ctrl+Alt+F12', true, true, false, 'F12', true],
    ['Ctrl+Alt+F12', true, false, true, 'F12', false],
  ] as const)('a tecla de emergência %s com Ctrl %s, Alt %s, Shift %s e %s: %s', (nome, ctrlKey, altKey, shiftKey, key, tomada) => {
    expect(ehTeclaDeEmergencia({ ctrlKey, altKey, shiftKey, key }, nome)).toBe(tomada);
  });

  it('a tecla de emergência: o Windows fica com Ctrl+Alt+F12; no Linux, uma que o X deixa aos programas', () => {
    expect(TEXTOS_WINDOWS.teclaEmergencia).toBe('Ctrl+Alt+F12');
    // Ctrl+Alt+F1…F12 switch to a text console in Debian's keymap.
    expect(TEXTOS_LINUX.teclaEmergencia).not.toMatch(/^Ctrl\+Alt\+F\d+$/);
    expect(TEXTOS_LINUX.teclaEmergencia).toBe('Ctrl+Shift+F12');
  });
});
