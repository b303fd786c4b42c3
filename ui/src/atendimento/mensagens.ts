// As mensagens do atendimento e os links que as levam: os nomes dos canais, o mês como as pessoas
// leem, o número de WhatsApp e o endereço de e-mail do cadastro do cliente, e os textos de pedido
// de documentos e de aviso de entrega. O programa não envia nada: a tela abre o WhatsApp ou o
// e-mail com o texto pronto e registra o contato.

import type { Canal, Entrega, Pedido } from '../api/atendimento';
import { formatarData, formatarDinheiro } from '../formatos';

export const canais: readonly { canal: Canal; nome: string }[] = [
  { canal: 'whatsapp', nome: 'WhatsApp' },
  { canal: 'email', nome: 'E-mail' },
  { canal: 'telefone', nome: 'Telefone' },
  { canal: 'presencial', nome: 'Pessoalmente' },
  { canal: 'outro', nome: 'Outro' },
];

export function nomeDoCanal(canal: Canal): string {
  return canais.find((item) => item.canal === canal)?.nome ?? canal;
}

// O endereço do "clique para conversar" do WhatsApp.
export const ENDERECO_WHATSAPP = 'https://wa.me';

// AAAA-MM em MM/AAAA.
export function mesAno(competencia: string): string {
  return `${competencia.slice(5, 7)}/${competencia.slice(0, 4)}`;
}

// Os dígitos do celular para o WhatsApp (55, DDD e número), ou null quando não dá para saber.
export function numeroWhatsapp(telefone: string | null | undefined): string | null {
  let digitos = (telefone ?? '').replace(/[^0-9]/g, '').replace(/^0+/, '');
  if (digitos.startsWith('55') && (digitos.length === 12 || digitos.length === 13)) {
    digitos = digitos.slice(2);
  }
  return digitos.length === 10 || digitos.length === 11 ? '55' + digitos : null;
}

export function linkWhatsapp(telefone: string | null | undefined, texto: string): string {
  return `${ENDERECO_WHATSAPP}/${numeroWhatsapp(telefone) ?? ''}?text=${encodeURIComponent(texto)}`;
}

const parteDoEmail = '[^\\s@<>,;:"]+';
const formaDoEmail = new RegExp(`^${parteDoEmail}@${parteDoEmail}\\.${parteDoEmail}$`, 'u');

// O link mailto: com assunto e corpo (quebras de linha em CR LF), ou null sem endereço válido.
export function linkEmail(
  email: string | null | undefined,
  assunto: string,
  corpo: string,
): string | null {
  const endereco = (email ?? '').trim();
  if (!formaDoEmail.test(endereco)) return null;
  const destino = encodeURIComponent(endereco).replace(/%40/g, '@');
  const comCrLf = corpo.replace(/\r?\n/g, '\r\n');
  return `mailto:${destino}?subject=${encodeURIComponent(assunto)}&body=${encodeURIComponent(comCrLf)}`;
}

export function saudacao(contato: string | null | undefined, escritorio: string): string {
  return contato ? `Olá, ${contato}! Aqui é da ${escritorio}.` : `Olá! Aqui é da ${escritorio}.`;
}

// O pedido dos documentos que faltam no mês, um por linha, na ordem do pedido.
export function mensagemPedido(
  pedido: Pick<Pedido, 'contato' | 'competencia'>,
  pendentes: readonly string[],
  escritorio: string,
): string {
  return [
    saudacao(pedido.contato, escritorio),
    `Para fechar o mês de ${mesAno(pedido.competencia)}, ainda precisamos destes documentos:`,
    ...pendentes.map((nome) => `- ${nome}`),
    'Pode nos enviar por aqui mesmo? Obrigado!',
  ].join('\n');
}

// O aviso de uma guia ou documento enviado, com vencimento e valor quando há.
export function mensagemEntrega(
  entrega: Pick<Entrega, 'titulo' | 'vencimento' | 'valor'>,
  contato: string | null | undefined,
  escritorio: string,
): string {
  const detalhes: string[] = [];
  if (entrega.vencimento) detalhes.push(`vencimento em ${formatarData(entrega.vencimento)}`);
  if (entrega.valor !== null && entrega.valor !== undefined) {
    detalhes.push(`valor de ${formatarDinheiro(entrega.valor)}`);
  }
  const enviado =
    `Enviamos: ${entrega.titulo}` + (detalhes.length ? ` (${detalhes.join(', ')})` : '') + '.';
  return [
    saudacao(contato, escritorio),
    enviado,
    'Por favor, confirme o recebimento respondendo esta mensagem. Obrigado!',
  ].join('\n');
}

// O que a geração de pedidos responde à pessoa.
export function textoDaGeracao(criados: number, competencia: string): string {
  return criados === 0
    ? `Todos os clientes ativos já têm pedido de ${mesAno(competencia)}.`
    : `${criados} pedido(s) de ${mesAno(competencia)} criado(s).`;
}

// A coluna "Cobrança" de um pedido.
export function textoDaCobranca(pedido: Pick<Pedido, 'contatos' | 'ultimo_contato_em'>): string {
  if (pedido.contatos === 0) return 'ainda não cobrado';
  const ultima = pedido.ultimo_contato_em ? formatarData(pedido.ultimo_contato_em) : '';
  return `cobrado ${pedido.contatos}× · última em ${ultima}`;
}

// O assunto do contato de um aviso de entrega, nos 120 caracteres que o programa aceita.
export function assuntoDaEntrega(titulo: string): string {
  return Array.from(`Entrega: ${titulo}`).slice(0, 120).join('');
}
