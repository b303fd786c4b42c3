// Telmaris support contact: the number comes from the build's settings (VITE_QV_NUMERO_SUPORTE,
// the same digits the program agrees to open) and appears in two forms, the displayed one and
// the international one of WhatsApp links.

const configurado: string = import.meta.env.VITE_QV_NUMERO_SUPORTE ?? '';

function soDigitos(texto: string): string {
  return texto.replace(/[^0-9]/g, '');
}

// The number as international digits (55 + area code + number) for the link's path.
export function numeroInternacional(numero: string = configurado): string {
  const digitos = soDigitos(numero);
  return digitos.length === 10 || digitos.length === 11 ? '55' + digitos : digitos;
}

// The number as people read it: "(11) 99999-0000"; anything without that shape stays as it came.
export function numeroParaExibir(numero: string = configurado): string {
  let digitos = soDigitos(numero);
  if ((digitos.length === 12 || digitos.length === 13) && digitos.startsWith('55')) {
    digitos = digitos.slice(2);
  }
  if (digitos.length !== 10 && digitos.length !== 11) return numero;
  const local = digitos.slice(2);
  return `(${digitos.slice(0, 2)}) ${local.slice(0, -4)}-${local.slice(-4)}`;
}

// The maker's contact address, the one the program agrees to open as a mailto link.
export const EMAIL_CONTATO = 'contato@telmaris.com.br';

// The support number as the screens show it.
export const NUMERO_SUPORTE = numeroParaExibir();

// The support WhatsApp link with the ready message, which carries the program's version when known.
export function linkSuporteWhatsApp(versao: string, numero: string = configurado): string {
  const texto = 'Olá! Preciso de ajuda com o Quorvel' + (versao ? ' ' + versao : '');
  return `https://wa.me/${numeroInternacional(numero)}?text=${encodeURIComponent(texto)}`;
}
