// Common rules of refusals: the text shown to the user and recognising a lost session.

export const TEXTO_PADRAO_ERRO = 'Não foi possível concluir. Tente de novo.';

// A refusal by the program is a sentence and appears as it came; any other failure (bridge, lost
// call) becomes the screen's default text.
export function textoDoErro(recusa: unknown, padrao: string = TEXTO_PADRAO_ERRO): string {
  return typeof recusa === 'string' ? recusa : padrao;
}

const frasesDeSessaoPerdida = [
  'entre na gerência',
  'sessão da gerência',
  'entre com seu usuário',
  'sessão expirou',
];

// True when the refusal says nobody is signed in (or that the session expired): the screen goes
// back to sign-in. The comparison ignores case.
export function sessaoPerdida(texto: unknown): boolean {
  if (typeof texto !== 'string') return false;
  const minusculo = texto.toLowerCase();
  return frasesDeSessaoPerdida.some((frase) => minusculo.includes(frase));
}
