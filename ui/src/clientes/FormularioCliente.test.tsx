import type { ComponentProps } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { clienteGravado } from '../teste/exemplosDeTeste';
import {
  clicar,
  digitar,
  enviar,
  esperar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import {
  adiada,
  instalarProgramaFalso,
  sessaoExpiradaEm,
  type Roteiro,
} from '../teste/programaFalso';
import { clienteEmBranco } from '../vocabulario';
import { FormularioCliente } from './FormularioCliente';

const respostaCnpj = {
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
};

function programa(extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    clientes_responsaveis: () => [{ id: 2, nome: 'Gil Ramos' }],
    cliente_obter: () => clienteGravado(),
    consultar_cnpj: () => respostaCnpj,
    consultar_cep: () => ({
      cep: '13015000',
      logradouro: 'Rua Barão de Jaguara',
      bairro: 'Centro',
      municipio: 'Campinas',
      uf: 'SP',
      codigo_ibge: '3509502',
    }),
    cliente_salvar: () => 41,
    ...extra,
  });
}

function rotuloDe(testid: string): string {
  const campo = porTestid(testid);
  return texto(document.querySelector(`label[for="${campo.id}"]`));
}

function valor(testid: string): string {
  return (porTestid(testid) as HTMLInputElement).value;
}

// The form of a new client (id null) or of client 7, with the handlers the test does not watch
// standing in.
function abrir(id: number | null, props: Partial<ComponentProps<typeof FormularioCliente>> = {}) {
  return montar(
    <FormularioCliente
      id={id}
      aoCancelar={vi.fn()}
      aoSalvar={vi.fn()}
      aoSessaoPerdida={vi.fn()}
      {...props}
    />,
  );
}

describe('cliente novo', () => {
  it('consulta o CNPJ, preenche e salva o registro como está, com as máscaras', async () => {
    const falso = programa();
    const aoSalvar = vi.fn();
    await abrir(null, { aoSalvar });
    expect(document.activeElement).toBe(porTestid('cliente-documento'));
    expect((porTestid('cliente-buscar-cnpj') as HTMLButtonElement).disabled).toBe(true);

    await digitar(porTestid('cliente-documento'), '12.345.678/0001-95');
    await digitar(porTestid('cliente-razao_social'), 'Padaria da esquina');
    await clicar(porTestid('cliente-buscar-cnpj'));
    expect(falso.de('consultar_cnpj')).toEqual([{ cnpj: '12.345.678/0001-95' }]);
    expect(valor('cliente-razao_social')).toBe('PADARIA AURORA LTDA');
    expect(valor('cliente-cnae')).toBe('1091-1/02');
    expect(valor('cliente-regime')).toBe('simples_nacional');
    expect(texto(porTestid('cliente-mensagem'))).toBe(
      'Dados da Receita preenchidos. Confira antes de salvar. Regime sugerido: Simples Nacional. Atividade: Fabricação de produtos de panificação.',
    );

    await digitar(porTestid('cliente-anexo_simples'), '1');
    await digitar(porTestid('cliente-email'), 'contato@aurora.com.br');
    await enviar(porTestid('form-cliente'));
    expect(falso.de('cliente_salvar')).toEqual([
      {
        id: null,
        cliente: {
          ...clienteEmBranco,
          documento: '12.345.678/0001-95',
          razao_social: 'PADARIA AURORA LTDA',
          regime: 'simples_nacional',
          anexo_simples: 1,
          cnae: '1091-1/02',
          cep: '13015-000',
          logradouro: 'Rua Barão de Jaguara',
          numero: '120',
          bairro: 'Centro',
          municipio: 'Campinas',
          uf: 'SP',
          codigo_ibge: '3509502',
          email: 'contato@aurora.com.br',
          telefone: '(19) 3333-4444',
        },
      },
    ]);
    expect(aoSalvar).toHaveBeenCalledWith(41);
  });

  it('as duas consultas ficam travadas enquanto uma roda', async () => {
    const consulta = adiada();
    programa({ consultar_cnpj: () => consulta.promessa });
    await abrir(null);
    await digitar(porTestid('cliente-documento'), '12345678000195');
    await digitar(porTestid('cliente-cep'), '13015-000');
    await clicar(porTestid('cliente-buscar-cnpj'));
    const cnpj = porTestid('cliente-buscar-cnpj') as HTMLButtonElement;
    const cep = porTestid('cliente-buscar-cep') as HTMLButtonElement;
    expect(texto(cnpj)).toBe('Buscando…');
    expect(cnpj.disabled).toBe(true);
    expect(cep.disabled).toBe(true);
    consulta.resolver(respostaCnpj);
    await esperar();
    expect(texto(cnpj)).toBe('Buscar na Receita');
    expect(cep.disabled).toBe(false);
  });

  it('consulta recusada: a frase fica à vista e o formulário como estava', async () => {
    programa({
      consultar_cnpj: () => {
        throw 'Muitas consultas seguidas. Espere um minuto.';
      },
    });
    const rolados: Element[] = [];
    const rolar = vi.spyOn(HTMLElement.prototype, 'scrollIntoView').mockImplementation(function (
      this: HTMLElement,
    ) {
      rolados.push(this);
    });
    await abrir(null);
    await digitar(porTestid('cliente-documento'), '12345678000195');
    await digitar(porTestid('cliente-razao_social'), 'Minha razão');
    await clicar(porTestid('cliente-buscar-cnpj'));
    expect(texto(porTestid('cliente-erro'))).toBe('Muitas consultas seguidas. Espere um minuto.');
    // The error line stays under the cards and is scrolled into view.
    expect(rolados).toEqual([porTestid('cliente-erro')]);
    rolar.mockRestore();
    expect(porTestid('form-cliente').lastElementChild?.previousElementSibling).toBe(
      porTestid('cliente-erro'),
    );
    expect(valor('cliente-razao_social')).toBe('Minha razão');
    expect(talvezPorTestid('cliente-mensagem')).toBeNull();
  });

  it('a consulta de CEP mascara o CEP e não mexe no número', async () => {
    const falso = programa();
    await abrir(null);
    expect((porTestid('cliente-buscar-cep') as HTMLButtonElement).disabled).toBe(true);
    await digitar(porTestid('cliente-cep'), '13015000');
    await digitar(porTestid('cliente-numero'), '99');
    await clicar(porTestid('cliente-buscar-cep'));
    expect(falso.de('consultar_cep')).toEqual([{ cep: '13015000' }]);
    expect(valor('cliente-cep')).toBe('13015-000');
    expect(valor('cliente-logradouro')).toBe('Rua Barão de Jaguara');
    expect(valor('cliente-uf')).toBe('SP');
    expect(valor('cliente-numero')).toBe('99');
  });

  it('pessoa física esconde a consulta e troca os rótulos; fora do Simples o anexo some', async () => {
    programa();
    await abrir(null);
    expect(rotuloDe('cliente-documento')).toBe('CNPJ ou CPF');
    expect((porTestid('cliente-anexo_simples') as HTMLSelectElement).disabled).toBe(true);
    await digitar(porTestid('cliente-regime'), 'simples_nacional');
    await digitar(porTestid('cliente-anexo_simples'), '3');
    await digitar(porTestid('cliente-regime'), 'lucro_real');
    expect(valor('cliente-anexo_simples')).toBe('');
    expect((porTestid('cliente-anexo_simples') as HTMLSelectElement).disabled).toBe(true);

    await digitar(porTestid('cliente-regime'), 'pessoa_fisica');
    expect(talvezPorTestid('cliente-buscar-cnpj')).toBeNull();
    expect(rotuloDe('cliente-documento')).toBe('CPF');
    expect(rotuloDe('cliente-razao_social')).toBe('Nome completo');
  });

  it('recusa do salvar fica na linha de erro e o formulário guarda o que foi digitado', async () => {
    let recusa: unknown = 'Os dados gravados estão inválidos: já existe cliente com este CNPJ/CPF';
    programa({
      cliente_salvar: () => {
        throw recusa;
      },
    });
    await abrir(null);
    await digitar(porTestid('cliente-documento'), '12345678000195');
    await enviar(porTestid('form-cliente'));
    expect(texto(porTestid('cliente-erro'))).toBe(
      'Os dados gravados estão inválidos: já existe cliente com este CNPJ/CPF',
    );
    expect(valor('cliente-documento')).toBe('12345678000195');
    recusa = new Error('ponte caiu');
    await enviar(porTestid('form-cliente'));
    expect(texto(porTestid('cliente-erro'))).toBe('Não foi possível salvar o cliente.');
  });

  it('um e-mail que não é e-mail não chega ao programa', async () => {
    const falso = programa();
    await abrir(null);
    await digitar(porTestid('cliente-email'), 'sem arroba');
    await enviar(porTestid('form-cliente'));
    expect(falso.de('cliente_salvar')).toHaveLength(0);
  });
});

describe('edição', () => {
  it('abre mascarado e salva o telefone mascarado e o responsável vazio como null', async () => {
    const falso = programa();
    const aoSalvar = vi.fn();
    await abrir(7, { aoSalvar });
    expect(falso.de('cliente_obter')).toEqual([{ id: 7 }]);
    expect(valor('cliente-documento')).toBe('12.345.678/0001-95');
    expect(valor('cliente-telefone')).toBe('(19) 99876-5432');
    expect(valor('cliente-responsavel_id')).toBe('2');
    await digitar(porTestid('cliente-responsavel_id'), '');
    await digitar(porTestid('cliente-complemento'), 'sala 2');
    await digitar(porTestid('cliente-complemento'), '');
    await enviar(porTestid('form-cliente'));
    const enviado = falso.de('cliente_salvar')[0] as {
      id: number;
      cliente: Record<string, unknown>;
    };
    expect(enviado.id).toBe(7);
    expect(enviado.cliente).toMatchObject({
      telefone: '(19) 99876-5432',
      cep: '13015-000',
      responsavel_id: null,
      complemento: null,
      observacoes: 'Entrega documentos\nsempre no dia 5.',
    });
    expect(Object.keys(enviado.cliente)).toHaveLength(22);
    expect(aoSalvar).toHaveBeenCalledWith(41);
  });

  it('enquanto lê mostra "Carregando cadastro…"; a recusa mostra só o erro', async () => {
    const leitura = adiada();
    programa({ cliente_obter: () => leitura.promessa });
    await abrir(7);
    expect(texto(porTestid('cliente-carregando'))).toBe('Carregando cadastro…');
    leitura.rejeitar('Cliente não encontrado.');
    await esperar();
    expect(texto(porTestid('cliente-erro'))).toBe('Cliente não encontrado.');
    expect(talvezPorTestid('form-cliente')).toBeNull();
  });
});

describe('sessão perdida', () => {
  it.each([
    ['a leitura do cadastro', 'cliente_obter'],
    ['a lista de responsáveis', 'clientes_responsaveis'],
    ['a consulta do CNPJ', 'consultar_cnpj'],
    ['a consulta do CEP', 'consultar_cep'],
    ['o salvar', 'cliente_salvar'],
  ])('em %s volta à entrada', async (_, comando) => {
    programa(sessaoExpiradaEm(comando));
    const aoSessaoPerdida = vi.fn();
    await abrir(7, { aoSessaoPerdida });
    if (comando === 'consultar_cnpj') await clicar(porTestid('cliente-buscar-cnpj'));
    if (comando === 'consultar_cep') await clicar(porTestid('cliente-buscar-cep'));
    if (comando === 'cliente_salvar') await enviar(porTestid('form-cliente'));
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});
