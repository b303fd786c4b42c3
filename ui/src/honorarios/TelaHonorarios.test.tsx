import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { acessosPadrao } from '../acessos';
import type { Cobranca, Contrato } from '../api/honorarios';
import type { Perfil } from '../tipos';
import {
  botaoPorNome,
  clicar,
  digitar,
  esperar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { instalarProgramaFalso } from '../teste/programaFalso';
import { TelaHonorarios } from './TelaHonorarios';

const contrato: Contrato = {
  id: 3,
  cliente_id: 7,
  cliente: 'Padaria Sol',
  valor_mensal: 101,
  dia_vencimento: 10,
  vence_mes_seguinte: true,
  inicio: '2025-01',
  multa_ppm: 20000,
  juros_mes_ppm: 10000,
  observacao: null,
  ativo: true,
  ultimo_reajuste_em: null,
};

const atrasada: Cobranca = {
  id: 9,
  contrato_id: 3,
  cliente_id: 7,
  cliente: 'Padaria Sol',
  competencia: '2025-03',
  valor: 50000,
  vencimento: '2025-04-10',
  multa_ppm: 20000,
  juros_mes_ppm: 10000,
  situacao: 'aberta',
  pago_em: null,
  valor_pago: null,
  forma: null,
  observacao: null,
  contatos: 0,
  ultimo_contato_em: null,
  encargos: { dias_atraso: 10, multa: 1000, juros: 167 },
  total_hoje: 51167,
  etapa: 'cobranca',
};

function programa() {
  return instalarProgramaFalso({
    honorarios_painel: () => ({
      hoje: '2025-04-20',
      pix_configurado: false,
      resumo: {
        contratos_ativos: 1,
        mensalidade_total: 101,
        a_receber: 50000,
        vencido: 50000,
        cobrancas_vencidas: 1,
        recebido_no_mes: 0,
        inadimplentes: 0,
      },
    }),
    honorarios_cobrancas: () => [atrasada],
    honorarios_contratos: () => ({ contratos: [contrato], sem_contrato: [], sem_contrato_total: 0 }),
    honorarios_reajustes: () => [
      {
        valor_antes: 100,
        valor_depois: 101,
        percentual_ppm: 10000,
        motivo: 'IPCA',
        feito_por: 'marcos',
        feito_em: '2025-02-01T12:00:00.000Z',
      },
    ],
  });
}

function abrir(perfil: Perfil, aoSessaoPerdida: () => void = vi.fn()) {
  return montar(
    <TelaHonorarios
      usuario={{ nome: 'Marcos', perfil, acessos: acessosPadrao(perfil) }}
      nomeEscritorio="Contábil Aurora"
      aoSessaoPerdida={aoSessaoPerdida}
    />,
  );
}

const SESSAO_EXPIRADA = 'Sessão expirou. Entre de novo.';

describe('tela de honorários', () => {
  it('sem gerenciar os honorários mostra só a linha e não chama nada', async () => {
    const falso = programa();
    await abrir('fiscal');
    expect(texto(porTestid('honorarios-sem-acesso'))).toBe(
      'Só o coordenador e o sócio veem os honorários do escritório.',
    );
    expect(falso.de('honorarios_painel')).toHaveLength(0);
  });

  it('a linha da cobrança atrasada e o valor inicial do recebimento', async () => {
    programa();
    await abrir('gerente');
    const linha = porTestid('cobranca-9');
    expect(texto(linha)).toContain('10 dias de atraso');
    expect(texto(linha)).toContain('Cobrar (6 a 15 dias)');
    expect(texto(porTestid('cobranca-hoje'))).toBe('hoje R$ 511,67');
    await clicar(botaoPorNome('Receber', linha));
    expect((porTestid('receber-valor') as HTMLInputElement).value).toBe('511,67');
    expect(texto(porTestid('receber-atraso'))).toBe(
      'Com 10 dias de atraso, o valor de hoje é R$ 511,67 (multa de R$ 10,00 e juros de R$ 1,67, conforme o contrato). Ajuste se recebeu outro valor.',
    );
  });

  it('a prévia do reajuste arredonda como o programa e mostra o histórico', async () => {
    programa();
    await abrir('gerente');
    await clicar(porTestid('honorarios-aba-contratos'));
    expect(texto(porTestid('contratos-sem-contrato'))).toBe(
      'Todos os clientes ativos têm contrato de honorários.',
    );
    expect((porTestid('contratos-novo') as HTMLButtonElement).disabled).toBe(true);
    await clicar(botaoPorNome('Reajustar', porTestid('contrato-3')));
    const dialogo = porTestid('dialogo-reajuste');
    expect(texto(dialogo)).toContain('Use o percentual do índice do contrato.');
    await digitar(porTestid('reajuste-percentual'), '0,5');
    expect(texto(dialogo)).toContain('Novo valor: R$ 1,02');
    await digitar(porTestid('reajuste-percentual'), '0');
    expect(texto(dialogo)).toContain('Use o percentual do índice do contrato.');
    expect(texto(porTestid('reajuste-historico'))).toBe(
      '01/02/2025: R$ 1,00 → R$ 1,01 (1%, IPCA) por marcos',
    );
    expect(talvezPorTestid('dialogo-reajuste-erro')).toBeNull();
  });

  it('sem contratos a aba diz que não há nenhum, e a busca vazia também', async () => {
    const falso = programa();
    falso.responder('honorarios_contratos', () => ({
      contratos: [],
      sem_contrato: [{ id: 7, razao_social: 'Padaria Sol' }],
      sem_contrato_total: 1,
    }));
    await abrir('gerente');
    await clicar(porTestid('honorarios-aba-contratos'));
    expect(talvezPorTestid('contratos-tabela')).toBeNull();
    expect(texto(porTestid('contratos-vazia'))).toBe('Nenhum contrato de honorários ainda.');
    await digitar(porTestid('contratos-busca'), 'Sol');
    await act(async () => {
      await new Promise((fim) => setTimeout(fim, 300));
    });
    await esperar();
    expect(falso.de('honorarios_contratos').at(-1)).toEqual({ busca: 'Sol' });
    expect(texto(porTestid('contratos-vazia'))).toBe('Nenhum contrato para esta busca.');
  });

  // Each dialog sends on its own; a lost session there must still take the user to sign-in.
  it.each([
    ['receber', 'cobranca-9', 'Receber', 'honorarios_cobranca_baixar'],
    ['cancelar', 'cobranca-9', 'Cancelar cobrança de Padaria Sol', 'honorarios_cobranca_cancelar'],
    ['cobrar', 'cobranca-9', 'Cobrar', 'honorarios_cobranca_contato'],
    ['contrato', 'contrato-3', 'Alterar', 'honorarios_contrato_salvar'],
    ['reajuste', 'contrato-3', 'Reajustar', 'honorarios_contrato_reajustar'],
  ])('sessão perdida no diálogo "%s" volta à entrada', async (...caso) => {
    const [dialogo, linha, botao, comando] = caso;
    const falso = programa();
    falso.responder('honorarios_cobranca_pix', () => ({ copia_e_cola: '000201', valor: 51167 }));
    falso.responder(comando, () => {
      throw SESSAO_EXPIRADA;
    });
    const aoSessaoPerdida = vi.fn();
    await abrir('gerente', aoSessaoPerdida);
    if (linha.startsWith('contrato')) await clicar(porTestid('honorarios-aba-contratos'));
    await clicar(botaoPorNome(botao, porTestid(linha)));
    if (dialogo === 'reajuste') await digitar(porTestid('reajuste-percentual'), '5');
    await clicar(porTestid(`dialogo-${dialogo}-enviar`));
    expect(falso.de(comando)).toHaveLength(1);
    expect(texto(porTestid(`dialogo-${dialogo}-erro`))).toBe(SESSAO_EXPIRADA);
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });

  it('sessão perdida ao gravar o PIX volta à entrada', async () => {
    const falso = programa();
    falso.responder('honorarios_pix_salvar', () => {
      throw SESSAO_EXPIRADA;
    });
    const aoSessaoPerdida = vi.fn();
    await abrir('dono', aoSessaoPerdida);
    await clicar(porTestid('honorarios-aba-pix'));
    await clicar(porTestid('pix-salvar'));
    expect(falso.de('honorarios_pix_salvar')).toHaveLength(1);
    expect(texto(porTestid('pix-erro'))).toBe(SESSAO_EXPIRADA);
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});
