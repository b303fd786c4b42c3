import { describe, expect, it, vi } from 'vitest';

import { acessosPadrao } from '../acessos';
import { modelo } from '../teste/exemplosDeTeste';
import {
  clicar,
  digitar,
  enviar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { instalarProgramaFalso, sessaoExpiradaEm, type Roteiro } from '../teste/programaFalso';
import type { Perfil } from '../tipos';
import { Modelos } from './Modelos';

const modelos = [
  modelo(1),
  modelo(2, {
    codigo: 'proprio_1',
    nome: 'ICMS SP',
    esfera: 'estadual',
    padrao: false,
    base_legal: null,
    periodicidade: 'anual',
    mes_referencia: 3,
    ufs: ['SP', 'RJ'],
    regimes: ['lucro_real'],
    ativo: false,
  }),
];

function programa(extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    modelos_listar: () => modelos,
    modelo_definir_ativo: () => null,
    modelo_salvar: () => 3,
    ...extra,
  });
}

function abrir(perfil: Perfil = 'gerente', aoSessaoPerdida = vi.fn()) {
  return montar(
    <Modelos
      usuario={{ nome: 'Gil', perfil, acessos: acessosPadrao(perfil) }}
      aoSessaoPerdida={aoSessaoPerdida}
    />,
  );
}

function celulas(id: number): string[] {
  return [...porTestid(`modelo-linha-${id}`).querySelectorAll('td')].map((td) =>
    [...td.querySelectorAll('span:not(.sr-only)')]
      .map((span) => texto(span))
      .filter(Boolean)
      .join(' | '),
  );
}

describe('lista', () => {
  it('mostra esfera, periodicidade, origem, prazo, regimes e UFs', async () => {
    programa();
    await abrir();
    expect(celulas(1).slice(0, 3)).toEqual([
      'DAS (Simples Nacional) | Federal · mensal',
      'Dia 20 do mês seguinte, antecipa se não for dia útil | LC 123/2006, art. 21',
      'Simples Nacional, Simples híbrido',
    ]);
    expect(celulas(2).slice(0, 3)).toEqual([
      'ICMS SP | Estadual · anual (competência de Mar) · criado pelo escritório',
      'Dia 20 do mês seguinte, antecipa se não for dia útil',
      'Lucro Real | Só SP, RJ',
    ]);
    expect(texto(porTestid('modelo-linha-2'))).toContain('Desligado');
    expect(porTestid('modelo-ligar-2').getAttribute('aria-label')).toBe('Ligar ICMS SP');
    expect(porTestid('modelo-editar-1').getAttribute('aria-label')).toBe(
      'Editar DAS (Simples Nacional)',
    );
  });

  it('Ligar chama o programa e lê a lista de novo', async () => {
    const falso = programa();
    await abrir();
    await clicar(porTestid('modelo-ligar-2'));
    expect(falso.de('modelo_definir_ativo')).toEqual([{ id: 2, ativo: true }]);
    expect(falso.de('modelos_listar')).toHaveLength(2);
  });

  it('sem modelos diz que não há nenhum, sem tabela', async () => {
    programa({ modelos_listar: () => [] });
    await abrir();
    expect(texto(porTestid('modelos-vazio'))).toBe('Nenhum modelo de obrigação.');
    expect(talvezPorTestid('modelos-tabela')).toBeNull();
  });

  it('quem não gerencia modelos não vê Novo modelo nem as ações', async () => {
    programa();
    await abrir('fiscal');
    expect(talvezPorTestid('modelos-novo')).toBeNull();
    expect(talvezPorTestid('modelo-editar-1')).toBeNull();
  });
});

describe('formulário', () => {
  it('um modelo novo sai com os dez campos como estão', async () => {
    const falso = programa();
    await abrir();
    await clicar(porTestid('modelos-novo'));
    expect(porTestid('form-modelo').getAttribute('aria-label')).toBe('Novo modelo');
    await digitar(porTestid('modelo-nome'), 'ISS Campinas');
    await clicar(porTestid('modelo-regime-simples_nacional'));
    await clicar(porTestid('modelo-regime-lucro_presumido'));
    await digitar(porTestid('modelo-ufs'), 'sp, rj,');
    expect((porTestid('modelo-ufs') as HTMLInputElement).value).toBe('SP, RJ, ');
    await enviar(porTestid('form-modelo'));
    expect(falso.de('modelo_salvar')).toEqual([
      {
        id: null,
        modelo: {
          nome: 'ISS Campinas',
          esfera: 'municipal',
          periodicidade: 'mensal',
          mes_referencia: null,
          regra: { tipo: 'dia', dia: 10 },
          meses_depois: 1,
          ajuste: 'antecipa',
          regimes: ['simples_nacional', 'lucro_presumido'],
          dias_alerta: 5,
          ufs: ['SP', 'RJ', ''],
        },
      },
    ]);
    expect(talvezPorTestid('form-modelo')).toBeNull();
    expect(falso.de('modelos_listar')).toHaveLength(2);
  });

  it('de dia fixo 20 para dia útil leva n 20, e a recusa do programa fica no formulário', async () => {
    const falso = programa({
      modelo_salvar: () => {
        throw 'Dia útil deve ser de 1 a 23.';
      },
    });
    await abrir();
    await clicar(porTestid('modelo-editar-1'));
    expect(porTestid('form-modelo').getAttribute('aria-label')).toBe('Editar modelo');
    await digitar(porTestid('modelo-tipo-prazo'), 'dia_util');
    expect((porTestid('modelo-dia') as HTMLInputElement).value).toBe('20');
    expect(talvezPorTestid('modelo-ajuste')).toBeNull();
    await enviar(porTestid('form-modelo'));
    expect(falso.de('modelo_salvar')[0]).toMatchObject({
      id: 1,
      modelo: { regra: { tipo: 'dia_util', n: 20 } },
    });
    expect(texto(porTestid('modelo-erro'))).toBe('Dia útil deve ser de 1 a 23.');
    expect(talvezPorTestid('form-modelo')).not.toBeNull();
  });

  it('Último dia útil esconde o dia e o ajuste, mas o ajuste vai no registro', async () => {
    const falso = programa();
    await abrir();
    await clicar(porTestid('modelo-editar-1'));
    await digitar(porTestid('modelo-ajuste'), 'posterga');
    await digitar(porTestid('modelo-tipo-prazo'), 'ultimo_dia_util');
    expect(talvezPorTestid('modelo-dia')).toBeNull();
    expect(talvezPorTestid('modelo-ajuste')).toBeNull();
    await enviar(porTestid('form-modelo'));
    expect(falso.de('modelo_salvar')[0]).toMatchObject({
      modelo: { regra: { tipo: 'ultimo_dia_util' }, ajuste: 'posterga' },
    });
  });

  it('anual com mês 3, mensal e anual de novo mostra Dez', async () => {
    programa();
    await abrir();
    await clicar(porTestid('modelo-editar-2'));
    expect((porTestid('modelo-mes-referencia') as HTMLSelectElement).value).toBe('3');
    await digitar(porTestid('modelo-periodicidade'), 'mensal');
    expect(talvezPorTestid('modelo-mes-referencia')).toBeNull();
    await digitar(porTestid('modelo-periodicidade'), 'anual');
    expect((porTestid('modelo-mes-referencia') as HTMLSelectElement).value).toBe('12');
  });

  it('um número fora dos limites não é enviado; Cancelar fecha sem chamada', async () => {
    const falso = programa();
    await abrir();
    await clicar(porTestid('modelo-editar-1'));
    await digitar(porTestid('modelo-dias-alerta'), '61');
    await enviar(porTestid('form-modelo'));
    expect(falso.de('modelo_salvar')).toHaveLength(0);
    await clicar(porTestid('modelo-cancelar'));
    expect(talvezPorTestid('form-modelo')).toBeNull();
    expect(falso.de('modelo_salvar')).toHaveLength(0);
  });
});

describe('sessão perdida', () => {
  it.each([
    ['na lista', 'modelos_listar'],
    ['ao ligar ou desligar', 'modelo_definir_ativo'],
    ['ao salvar', 'modelo_salvar'],
  ])('%s volta à entrada', async (_, comando) => {
    programa(sessaoExpiradaEm(comando));
    const aoSessaoPerdida = vi.fn();
    await abrir('gerente', aoSessaoPerdida);
    if (comando === 'modelo_definir_ativo') await clicar(porTestid('modelo-ligar-2'));
    if (comando === 'modelo_salvar') {
      await clicar(porTestid('modelos-novo'));
      await digitar(porTestid('modelo-nome'), 'ISS mensal');
      await enviar(porTestid('form-modelo'));
    }
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});
