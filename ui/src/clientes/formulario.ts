// Rules of the client form: what each field keeps, changing the regime and how the CNPJ and CEP
// lookups fill in the form.

import type { ClienteEntrada, ConsultaCep, ConsultaCnpj, Regime } from '../api/clientes';
import { mascaraCep, mascaraCnae, mascaraTelefone, nomeDoRegime, temAnexo } from '../vocabulario';

export type CampoDeTexto = Exclude<
  keyof ClienteEntrada,
  'regime' | 'anexo_simples' | 'responsavel_id'
>;

// The value a text field keeps: what was typed; empty becomes null, except the document and the
// legal name, which keep the empty text.
export function valorDigitado(campo: CampoDeTexto, texto: string): string | null {
  if (texto !== '') return texto;
  return campo === 'documento' || campo === 'razao_social' ? '' : null;
}

// Changes the regime; the annex stays only when the new regime is a Simples one.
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

// Merges the CNPJ lookup's answer into the form. `inicio` is the form as it was when the lookup
// started: a field the answer leaves empty goes back to its value then. The regime comes from
// the suggestion only when none was chosen; the annex doesn't change.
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

// Merges the CEP lookup's answer into the form; number and complement don't change.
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
