// Checks of the partner's step before calling the program, in the order they are made.

export const TEXTO_CONTRATO_NAO_ACEITO = 'Para continuar, leia e aceite o contrato de licença.';

export function conferirPassoSocio(senha: string, repetir: string, aceitou: boolean): string | null {
  if (Array.from(senha).length < 6) return 'A senha do sócio precisa ter pelo menos 6 caracteres.';
  if (senha !== repetir) return 'As duas senhas não são iguais.';
  if (!aceitou) return TEXTO_CONTRATO_NAO_ACEITO;
  return null;
}
