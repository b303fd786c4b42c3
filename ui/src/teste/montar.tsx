// Mounts components in the test document and offers the searches and actions the tests use.

import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const montados: { raiz: Root; caixa: HTMLElement }[] = [];

export async function montar(elemento: ReactNode): Promise<HTMLElement> {
  const caixa = document.createElement('div');
  document.body.appendChild(caixa);
  const raiz = createRoot(caixa);
  montados.push({ raiz, caixa });
  await act(async () => raiz.render(elemento));
  await esperar();
  return caixa;
}

export async function desmontarTudo(): Promise<void> {
  for (const { raiz, caixa } of montados.splice(0)) {
    await act(async () => raiz.unmount());
    caixa.remove();
  }
}

// Lets pending promises and effects run.
export async function esperar(vezes = 5): Promise<void> {
  for (let i = 0; i < vezes; i++) {
    await act(async () => {
      await new Promise((fim) => setTimeout(fim, 0));
    });
  }
}

export function porTestid(testid: string, raiz: ParentNode = document): HTMLElement {
  const achado = raiz.querySelector<HTMLElement>(`[data-testid="${testid}"]`);
  if (!achado) throw new Error(`Nada com data-testid="${testid}"`);
  return achado;
}

export function talvezPorTestid(testid: string, raiz: ParentNode = document): HTMLElement | null {
  return raiz.querySelector<HTMLElement>(`[data-testid="${testid}"]`);
}

// An element's visible text, with spaces joined.
export function texto(elemento: Element | null): string {
  return (elemento?.textContent ?? '').replace(/\s+/g, ' ').trim();
}

export function botaoPorNome(nome: string, raiz: ParentNode = document): HTMLButtonElement {
  const botoes = [...raiz.querySelectorAll<HTMLButtonElement>('button')];
  const achado = botoes.find(
    (botao) => botao.getAttribute('aria-label') === nome || texto(botao) === nome,
  );
  if (!achado) throw new Error(`Nenhum botão "${nome}"`);
  return achado;
}

export function botoesPorNome(nome: string, raiz: ParentNode = document): HTMLButtonElement[] {
  return [...raiz.querySelectorAll<HTMLButtonElement>('button')].filter(
    (botao) => botao.getAttribute('aria-label') === nome || texto(botao) === nome,
  );
}

export async function clicar(elemento: HTMLElement): Promise<void> {
  await act(async () => {
    elemento.click();
  });
  await esperar();
}

// Types into a field controlled by React (the value goes through the native setter).
export async function digitar(campo: HTMLElement, valor: string): Promise<void> {
  const prototipo =
    campo instanceof HTMLSelectElement
      ? HTMLSelectElement.prototype
      : campo instanceof HTMLTextAreaElement
        ? HTMLTextAreaElement.prototype
        : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(prototipo, 'value')!.set!;
  await act(async () => {
    setter.call(campo, valor);
    campo.dispatchEvent(
      new Event(campo instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }),
    );
  });
  await esperar();
}

export async function enviar(formulario: HTMLElement): Promise<void> {
  const form = formulario instanceof HTMLFormElement ? formulario : formulario.closest('form')!;
  await act(async () => {
    form.requestSubmit();
  });
  await esperar();
}
