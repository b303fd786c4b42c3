// Contato do suporte da Telmaris: o número vem da configuração da construção
// (VITE_QV_NUMERO_SUPORTE, os mesmos dígitos que o programa aceita abrir) e aparece em duas
// formas, a de exibição e a internacional dos links de WhatsApp.

const configurado: string = import.meta.env.VITE_QV_NUMERO_SUPORTE ?? '';

function soDigitos(texto: string): string {
  return texto.replace(/[^0-9]/g, '');
}

// Número em dígitos internacionais (55 + DDD + número) para o caminho do link.
export function numeroInternacional(numero: string = configurado): string {
  const digitos = soDigitos(numero);
  return digitos.length === 10 || digitos.length === 11 ? '55' + digitos : digitos;
}

// Número como as pessoas leem: "(11) 99999-0000"; o que não tem essa forma fica como veio.
export function numeroParaExibir(numero: string = configurado): string {
  let digitos = soDigitos(numero);
  if ((digitos.length === 12 || digitos.length === 13) && digitos.startsWith('55')) {
    digitos = digitos.slice(2);
  }
  if (digitos.length !== 10 && digitos.length !== 11) return numero;
  const local = digitos.slice(2);
  return `(${digitos.slice(0, 2)}) ${local.slice(0, -4)}-${local.slice(-4)}`;
}

// O número do suporte como aparece nas telas.
export const NUMERO_SUPORTE = numeroParaExibir();

// Link do WhatsApp do suporte com a mensagem pronta, que leva a versão do programa quando há.
export function linkSuporteWhatsApp(versao: string, numero: string = configurado): string {
  const texto = 'Olá! Preciso de ajuda com o Quorvel' + (versao ? ' ' + versao : '');
  return `https://wa.me/${numeroInternacional(numero)}?text=${encodeURIComponent(texto)}`;
}
