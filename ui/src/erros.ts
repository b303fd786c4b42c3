// Regras comuns das recusas: o texto mostrado ao usuário e o reconhecimento da sessão perdida.

export const TEXTO_PADRAO_ERRO = 'Não foi possível concluir. Tente de novo.';

// A recusa do programa é uma frase e aparece como veio; qualquer outra falha (ponte, chamada
// perdida) vira o texto padrão da tela.
export function textoDoErro(recusa: unknown, padrao: string = TEXTO_PADRAO_ERRO): string {
  return typeof recusa === 'string' ? recusa : padrao;
}

const frasesDeSessaoPerdida = [
  'entre na gerência',
  'sessão da gerência',
  'entre com seu usuário',
  'sessão expirou',
];

// Verdadeiro quando a recusa diz que ninguém está na gerência (ou que a sessão venceu): a tela
// volta para a entrada. A comparação ignora maiúsculas e minúsculas.
export function sessaoPerdida(texto: unknown): boolean {
  if (typeof texto !== 'string') return false;
  const minusculo = texto.toLowerCase();
  return frasesDeSessaoPerdida.some((frase) => minusculo.includes(frase));
}
