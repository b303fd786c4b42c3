import { describe, expect, it } from 'vitest';

import type { ClienteEntrada, ConsultaCep, ConsultaCnpj } from '../api/clientes';
import { clienteEmBranco } from '../vocabulario';
import { aplicarConsultaCep, aplicarConsultaCnpj, mudarRegime, valorDigitado } from './formulario';

function resposta(extra: Partial<ConsultaCnpj> = {}): ConsultaCnpj {
  return {
    razao_social: 'PADARIA AURORA LTDA',
    nome_fantasia: null,
    cnae: '1091102',
    cnae_descricao: 'Fabricação de produtos de panificação',
    cep: '13015000',
    logradouro: 'Rua Barão de Jaguara',
    numero: '120',
    complemento: null,
    bairro: 'Centro',
    municipio: 'Campinas',
    uf: 'SP',
    codigo_ibge: '3509502',
    telefone: '1933334444',
    email: null,
    regime_sugerido: 'simples_nacional',
    situacao_cadastral: 'ATIVA',
    inicio_atividade: '2010-05-03',
    ...extra,
  };
}

function form(extra: Partial<ClienteEntrada> = {}): ClienteEntrada {
  return { ...clienteEmBranco, documento: '12.345.678/0001-95', ...extra };
}

describe('consulta de CNPJ', () => {
  it('preenche com máscaras e sugere o regime quando nenhum estava escolhido', () => {
    const inicio = form();
    const { form: preenchido, mensagem } = aplicarConsultaCnpj(inicio, inicio, resposta());
    expect(preenchido).toMatchObject({
      razao_social: 'PADARIA AURORA LTDA',
      cnae: '1091-1/02',
      cep: '13015-000',
      telefone: '(19) 3333-4444',
      logradouro: 'Rua Barão de Jaguara',
      codigo_ibge: '3509502',
      regime: 'simples_nacional',
      anexo_simples: null,
    });
    expect(mensagem).toBe(
      'Dados da Receita preenchidos. Confira antes de salvar. Regime sugerido: Simples Nacional. Atividade: Fabricação de produtos de panificação.',
    );
  });

  it('mantém o regime escolhido e o anexo, sem falar de regime sugerido', () => {
    const inicio = form({ regime: 'simples_hibrido', anexo_simples: 3 });
    const { form: preenchido, mensagem } = aplicarConsultaCnpj(
      inicio,
      inicio,
      resposta({ cnae_descricao: null }),
    );
    expect(preenchido.regime).toBe('simples_hibrido');
    expect(preenchido.anexo_simples).toBe(3);
    expect(mensagem).toBe('Dados da Receita preenchidos. Confira antes de salvar.');
  });

  it('avisa da situação cadastral que não é ATIVA', () => {
    const inicio = form({ regime: 'lucro_real' });
    const { mensagem } = aplicarConsultaCnpj(
      inicio,
      inicio,
      resposta({ situacao_cadastral: 'BAIXADA', cnae_descricao: null }),
    );
    expect(mensagem).toBe(
      'Dados da Receita preenchidos. Confira antes de salvar. Atenção: situação cadastral BAIXADA.',
    );
  });

  it('troca a razão social digitada, mas não o nome fantasia quando a resposta não tem', () => {
    const inicio = form({
      razao_social: 'Padaria da esquina',
      nome_fantasia: 'Aurora',
      email: 'a@b.com',
    });
    const { form: preenchido } = aplicarConsultaCnpj(inicio, inicio, resposta());
    expect(preenchido.razao_social).toBe('PADARIA AURORA LTDA');
    expect(preenchido.nome_fantasia).toBe('Aurora');
    expect(preenchido.email).toBe('a@b.com');
  });

  it('um campo que a resposta deixa vazio volta ao valor de quando a consulta começou', () => {
    const inicio = form({ complemento: 'sala 2', cep: '13015-000' });
    // Durante a consulta a pessoa apagou o complemento e digitou o contato.
    const atual = { ...inicio, complemento: null, contato: 'Márcia' };
    const { form: preenchido } = aplicarConsultaCnpj(
      inicio,
      atual,
      resposta({ cep: null, complemento: '' }),
    );
    expect(preenchido.complemento).toBe('sala 2');
    expect(preenchido.cep).toBe('13015-000');
    expect(preenchido.contato).toBe('Márcia');
  });
});

describe('consulta de CEP', () => {
  const cep: ConsultaCep = {
    cep: '13015000',
    logradouro: 'Rua Barão de Jaguara',
    bairro: null,
    municipio: 'Campinas',
    uf: 'SP',
    codigo_ibge: '3509502',
  };

  it('preenche o endereço e não mexe em número e complemento', () => {
    const inicio = form({
      cep: '13015000',
      numero: '120',
      complemento: 'sala 2',
      bairro: 'Cambuí',
    });
    const preenchido = aplicarConsultaCep(inicio, inicio, cep);
    expect(preenchido).toMatchObject({
      cep: '13015-000',
      logradouro: 'Rua Barão de Jaguara',
      bairro: 'Cambuí',
      municipio: 'Campinas',
      uf: 'SP',
      codigo_ibge: '3509502',
      numero: '120',
      complemento: 'sala 2',
    });
  });
});

describe('campos', () => {
  it('troca de regime tira o anexo fora do Simples', () => {
    const simples = form({ regime: 'simples_nacional', anexo_simples: 3 });
    expect(mudarRegime(simples, 'lucro_real')).toMatchObject({
      regime: 'lucro_real',
      anexo_simples: null,
    });
    expect(mudarRegime(simples, 'simples_hibrido')).toMatchObject({ anexo_simples: 3 });
  });

  it('campo vazio guarda null, menos documento e razão social', () => {
    expect(valorDigitado('documento', '')).toBe('');
    expect(valorDigitado('razao_social', '')).toBe('');
    expect(valorDigitado('cep', '')).toBeNull();
    expect(valorDigitado('cep', '13015-000')).toBe('13015-000');
  });
});
