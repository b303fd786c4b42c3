// Regras puras da tela de honorários: percentuais, a prévia do reajuste, as etapas da régua de
// cobrança, as formas de pagamento e a mensagem de cobrança para o cliente.

import type { Cobranca, Etapa, FormaPagamento } from '../api/honorarios';
import { formatarData, formatarDinheiro } from '../formatos';
import type { TomMarcador } from '../kit/Marcador';
import { mesEAno } from '../vocabulario';

// Partes por milhão como percentual brasileiro, com até quatro casas: 20000 → "2%",
// 5000 → "0,5%", 12345 → "1,2345%".
export function textoPercentual(ppm: number): string {
  const negativo = ppm < 0;
  const absoluto = Math.abs(Math.trunc(ppm));
  const inteiro = Math.floor(absoluto / 10000);
  const casas = String(absoluto % 10000)
    .padStart(4, '0')
    .replace(/0+$/, '');
  return `${negativo ? '-' : ''}${inteiro}${casas ? ',' + casas : ''}%`;
}

// O percentual digitado em ppm, ou null: "4,5" → 45000, "-10" → -100000, "2%" → 20000;
// "1.000" e "abc" não se leem. A vírgula é a única casa decimal: um ponto digitado é separador
// de milhar e não se lê (senão "1.000" valeria 1%).
export function lerPercentual(texto: string): number | null {
  if (texto.includes('.')) return null;
  const limpo = texto.trim().replace('%', '').replace(',', '.');
  if (!/^-?[0-9]{1,3}(\.[0-9]{1,4})?$/.test(limpo)) return null;
  const ppm = Math.round(Number(limpo) * 10000);
  return Object.is(ppm, -0) ? 0 : ppm;
}

// O valor mensal depois do reajuste, com a mudança arredondada metade para longe do zero
// (a mesma regra do programa).
export function previaReajuste(valor: number, ppm: number): number {
  const mudanca = Math.sign(ppm) * Math.floor((Math.abs(valor * ppm) + 500000) / 1000000);
  return valor + mudanca;
}

// Centavos com duas casas e vírgula, sem separador de milhar: 51167 → "511,67".
export function valorParaCampo(centavos: number): string {
  const absoluto = Math.abs(centavos);
  const texto = `${Math.floor(absoluto / 100)},${String(absoluto % 100).padStart(2, '0')}`;
  return centavos < 0 ? '-' + texto : texto;
}

// Um percentual em ppm como o campo do contrato o mostra: 20000 → "2", 5000 → "0,5".
export function percentualParaCampo(ppm: number): string {
  return textoPercentual(ppm).replace('%', '');
}

export const etapas: Readonly<Record<Etapa, { rotulo: string; tom: TomMarcador }>> = {
  no_prazo: { rotulo: 'No prazo', tom: 'neutro' },
  lembrete: { rotulo: 'Lembrar (vence em até 3 dias)', tom: 'info' },
  aviso: { rotulo: 'Avisar (1 a 5 dias de atraso)', tom: 'aviso' },
  cobranca: { rotulo: 'Cobrar (6 a 15 dias)', tom: 'aviso' },
  insistencia: { rotulo: 'Cobrar de novo (16 a 30 dias)', tom: 'erro' },
  inadimplente: { rotulo: 'Inadimplente (mais de 30 dias)', tom: 'erro' },
};

export const formasDePagamento: readonly { valor: FormaPagamento; nome: string }[] = [
  { valor: 'pix', nome: 'PIX' },
  { valor: 'boleto', nome: 'Boleto' },
  { valor: 'transferencia', nome: 'Transferência' },
  { valor: 'dinheiro', nome: 'Dinheiro' },
  { valor: 'cartao', nome: 'Cartão' },
  { valor: 'outro', nome: 'Outro' },
];

export function nomeDaForma(forma: string): string {
  return formasDePagamento.find((item) => item.valor === forma)?.nome ?? forma;
}

// A mensagem de cobrança, linha por linha, pronta para colar no WhatsApp ou no e-mail.
export function mensagemCobranca(
  cobranca: Cobranca,
  escritorio: string,
  codigoPix: string | null,
): string {
  const atrasada = cobranca.encargos.dias_atraso > 0;
  const mes = mesEAno(cobranca.competencia);
  const vencimento = formatarData(cobranca.vencimento);
  const linhas = [`Olá! Aqui é da ${escritorio}.`];
  if (atrasada) {
    linhas.push(`Os honorários de ${mes}, vencidos em ${vencimento}, estão em aberto.`);
    linhas.push(
      cobranca.total_hoje > cobranca.valor
        ? `Valor atualizado até hoje: ${formatarDinheiro(cobranca.total_hoje)} (${formatarDinheiro(
            cobranca.valor,
          )} + multa de ${formatarDinheiro(cobranca.encargos.multa)} + juros de ${formatarDinheiro(
            cobranca.encargos.juros,
          )}).`
        : `Valor: ${formatarDinheiro(cobranca.valor)}.`,
    );
  } else {
    linhas.push(
      `Lembrete: os honorários de ${mes} (${formatarDinheiro(cobranca.valor)}) vencem em ${vencimento}.`,
    );
  }
  if (codigoPix) linhas.push('PIX copia e cola:', codigoPix);
  linhas.push('Se o pagamento já foi feito, desconsidere esta mensagem. Obrigado!');
  return linhas.join('\n');
}
