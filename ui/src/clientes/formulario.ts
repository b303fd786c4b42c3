// Regras do formulário de cliente: o que cada campo guarda, a troca de regime e como as consultas
// de CNPJ e de CEP preenchem o formulário.

import type { ClienteEntrada, ConsultaCep, ConsultaCnpj, Regime } from '../api/clientes';
import { mascaraCep, mascaraCnae, mascaraTelefone, nomeDoRegime, temAnexo } from './vocabulario';

export type CampoDeTexto = Exclude<
  keyof ClienteEntrada,
  'regime' | 'anexo_simples' | 'responsavel_id'
>;

// O valor que um campo de texto guarda: o que foi digitado; vazio vira null, menos o documento e
// a razão social, que ficam com o texto vazio.
export function valorDigitado(campo: CampoDeTexto, texto: string): string | null {
  if (texto !== '') return texto;
  return campo === 'documento' || campo === 'razao_social' ? '' : null;
}

// Troca o regime; o anexo só fica quando o regime novo é do Simples.
export function mudarRegime(form: ClienteEntrada, regime: Regime | null): ClienteEntrada {
  return { ...form, regime, anexo_simples: temAnexo(regime) ? form.anexo_simples : null };
}

function tem(texto: string | null | undefined): texto is string {
  return typeof texto === 'string' && texto !== '';
}

const camposDiretosCnpj = [
  'nome_fantasia',
  'logradouro',
  'numero',
  'complemento',
  'bairro',
  'municipio',
  'uf',
  'codigo_ibge',
  'email',
] as const;

export interface PreenchimentoCnpj {
  form: ClienteEntrada;
  mensagem: string;
}

// Junta a resposta da consulta de CNPJ ao formulário. `inicio` é o formulário de quando a consulta
// começou: um campo que a resposta deixa vazio volta ao valor de então. O regime só vem da
// sugestão quando nenhum estava escolhido; o anexo não muda.
export function aplicarConsultaCnpj(
  inicio: ClienteEntrada,
  atual: ClienteEntrada,
  resposta: ConsultaCnpj,
): PreenchimentoCnpj {
  const form: ClienteEntrada = { ...atual, razao_social: resposta.razao_social ?? '' };
  for (const campo of camposDiretosCnpj) {
    const valor = resposta[campo];
    form[campo] = tem(valor) ? valor : inicio[campo];
  }
  form.cnae = tem(resposta.cnae) ? mascaraCnae(resposta.cnae) : inicio.cnae;
  form.cep = tem(resposta.cep) ? mascaraCep(resposta.cep) : inicio.cep;
  form.telefone = tem(resposta.telefone) ? mascaraTelefone(resposta.telefone) : inicio.telefone;

  const sugerido = inicio.regime === null && tem(resposta.regime_sugerido);
  if (sugerido) form.regime = resposta.regime_sugerido;

  const partes = ['Dados da Receita preenchidos. Confira antes de salvar.'];
  if (tem(resposta.situacao_cadastral) && resposta.situacao_cadastral !== 'ATIVA') {
    partes.push(`Atenção: situação cadastral ${resposta.situacao_cadastral}.`);
  }
  if (sugerido) partes.push(`Regime sugerido: ${nomeDoRegime(resposta.regime_sugerido)}.`);
  if (tem(resposta.cnae_descricao)) partes.push(`Atividade: ${resposta.cnae_descricao}.`);
  return { form, mensagem: partes.join(' ') };
}

const camposDiretosCep = ['logradouro', 'bairro', 'municipio', 'uf', 'codigo_ibge'] as const;

// Junta a resposta da consulta de CEP ao formulário; número e complemento não mudam.
export function aplicarConsultaCep(
  inicio: ClienteEntrada,
  atual: ClienteEntrada,
  resposta: ConsultaCep,
): ClienteEntrada {
  const form: ClienteEntrada = {
    ...atual,
    cep: tem(resposta.cep) ? mascaraCep(resposta.cep) : inicio.cep,
  };
  for (const campo of camposDiretosCep) {
    const valor = resposta[campo];
    form[campo] = tem(valor) ? valor : inicio[campo];
  }
  return form;
}
