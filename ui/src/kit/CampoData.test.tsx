import { act, useState } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { montar, porTestid, talvezPorTestid } from '../teste/montar';
import { CampoData, CampoMes, hojeNoCampo } from './CampoData';

// A field as a screen holds it, recording every value it hands over.
function Tela({ mes, mudancas }: { mes: boolean; mudancas: string[] }) {
  const [valor, setValor] = useState('');
  const Campo = mes ? CampoMes : CampoData;
  return (
    <Campo
      rotulo="Quando"
      idTeste="campo"
      valor={valor}
      aoMudar={(novo) => {
        mudancas.push(novo);
        setValor(novo);
      }}
    />
  );
}

async function teclar(campo: HTMLElement, tecla: string): Promise<KeyboardEvent> {
  const evento = new KeyboardEvent('keydown', { key: tecla, bubbles: true, cancelable: true });
  await act(async () => {
    campo.dispatchEvent(evento);
  });
  return evento;
}

describe('campos de data e de mês', () => {
  it.each([
    ['month', new Date(2026, 11, 17, 23, 59), '2026-12'],
    ['month', new Date(2027, 0, 1, 0, 0), '2027-01'],
    ['date', new Date(2026, 11, 7, 23, 59), '2026-12-07'],
    ['date', new Date(2027, 0, 1, 0, 0), '2027-01-01'],
  ] as const)('hoje num campo %s em %s é %s', (tipo, agora, esperado) => {
    expect(hojeNoCampo(tipo, agora)).toBe(esperado);
  });

  it.each([
    ['de mês', true, '2026-12'],
    ['de data', false, '2026-12-17'],
  ])('vazio, a primeira seta do campo %s torna real o que ele mostra de dica', async (...caso) => {
    const [, mes, hoje] = caso;
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 11, 17, 10, 0));
    const mudancas: string[] = [];
    await montar(<Tela mes={mes} mudancas={mudancas} />);
    const campo = porTestid('campo') as HTMLInputElement;
    expect(campo.type).toBe(mes ? 'month' : 'date');
    const seta = await teclar(campo, 'ArrowDown');
    expect(seta.defaultPrevented).toBe(true);
    expect(mudancas).toEqual([hoje]);
    expect(campo.value).toBe(hoje);
    // With a value in it, the arrows are the picker's own; other keys are never taken.
    expect((await teclar(campo, 'ArrowUp')).defaultPrevented).toBe(false);
    expect((await teclar(campo, '1')).defaultPrevented).toBe(false);
    expect(mudancas).toEqual([hoje]);
  });

  it.each([
    ['de data', false, 'dd/mm/aaaa'],
    ['de mês', true, 'mm/aaaa'],
  ])('o campo %s vazio mostra o modelo, que sai com o foco e com um valor', async (...caso) => {
    const [, mes, modelo] = caso;
    await montar(<Tela mes={mes} mudancas={[]} />);
    const campo = porTestid('campo') as HTMLInputElement;
    // The label still names the picker itself.
    expect(document.querySelector(`label[for="${campo.id}"]`)?.textContent).toBe('Quando');
    expect(campo.hasAttribute('data-vazio')).toBe(true);
    expect(porTestid('campo-vazio').textContent).toBe(modelo);
    await act(async () => campo.focus());
    expect(campo.hasAttribute('data-vazio')).toBe(false);
    expect(talvezPorTestid('campo-vazio')).toBeNull();
    await act(async () => campo.blur());
    expect(porTestid('campo-vazio').textContent).toBe(modelo);
    await teclar(campo, 'ArrowDown');
    expect(campo.value).toBe(hojeNoCampo(mes ? 'month' : 'date'));
    await act(async () => campo.blur());
    expect(campo.hasAttribute('data-vazio')).toBe(false);
    expect(talvezPorTestid('campo-vazio')).toBeNull();
  });

  it('um mês digitado pela metade é esvaziado quando o campo perde o foco', async () => {
    const mudancas: string[] = [];
    await montar(<Tela mes mudancas={mudancas} />);
    const campo = porTestid('campo') as HTMLInputElement;
    // The picker holds typed parts it does not report: the value reads empty, the input is bad.
    const escritos: string[] = [];
    const escrever = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
    Object.defineProperty(campo, 'value', {
      configurable: true,
      get: () => '',
      set(valor: string) {
        escritos.push(valor);
        escrever.call(campo, valor);
      },
    });
    Object.defineProperty(campo, 'validity', { configurable: true, value: { badInput: true } });
    // A half-typed month is not taken for an empty one by the arrows either.
    expect((await teclar(campo, 'ArrowDown')).defaultPrevented).toBe(false);
    await act(async () => {
      campo.dispatchEvent(new FocusEvent('focusout', { bubbles: true }));
    });
    expect(escritos.slice(-2)).toEqual([hojeNoCampo('month'), '']);
    expect(mudancas).toEqual([]);
  });
});
