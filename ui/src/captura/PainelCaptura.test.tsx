import { act } from 'react';
import { describe, expect, it, vi } from 'vitest';

import { acessosPadrao } from '../acessos';
import type { ClienteCaptura } from '../api/captura';
import {
  botaoPorNome,
  botoesPorNome,
  clicar,
  digitar,
  enviar,
  esperar,
  montar,
  porTestid,
  talvezPorTestid,
  texto,
} from '../teste/montar';
import { adiada, instalarProgramaFalso, type Roteiro } from '../teste/programaFalso';
import { PainelCaptura } from './PainelCaptura';

// The release switch, on for these tests unless a test turns it off.
const chave = vi.hoisted(() => ({ ligada: true }));
vi.mock('../acessos', async (original) => {
  const modulo = await original<typeof import('../acessos')>();
  return {
    ...modulo,
    recursosLiberados: {
      ...modulo.recursosLiberados,
      get capturaNaReceita() {
        return chave.ligada;
      },
    },
  };
});

function cliente(id: number, campos: Partial<ClienteCaptura> = {}): ClienteCaptura {
  return {
    cliente_id: id,
    cliente: `Cliente ${id}`,
    cliente_documento: '11222333000181',
    titular: `TITULAR ${id}`,
    certificado_documento: '11222333000181',
    valido_de: '2026-01-01',
    valido_ate: '2027-01-01',
    cadastrado_por: 'ana',
    ult_nsu: 0,
    max_nsu: 0,
    proxima_consulta: null,
    ultimo_cstat: null,
    ultimo_motivo: null,
    ultima_em: null,
    notas_importadas: 0,
    resumos_pendentes: 0,
    validade: 'valido',
    espera_segundos: null,
    ...campos,
  };
}

const linhas = [
  cliente(1, {
    cliente: 'Alfa',
    ultima_em: '2026-12-10T13:00:00Z',
    ultimo_cstat: 137,
    ultimo_motivo: 'Nenhum documento localizado',
    notas_importadas: 5,
    resumos_pendentes: 2,
    espera_segundos: 61,
  }),
  cliente(2, { cliente: 'Beta', validade: 'vencido', valido_ate: '2026-01-10' }),
  cliente(3, { cliente: 'Gama', validade: 'futuro', valido_de: '2027-02-03' }),
  cliente(4, { cliente: 'Sem certificado', titular: null, validade: null }),
];

function programa(extra: Record<string, Roteiro> = {}) {
  return instalarProgramaFalso({
    captura_listar: () => linhas,
    captura_resumos: () => [
      {
        chave: '3'.repeat(44),
        cliente_id: 1,
        cliente: 'Alfa',
        emitente_doc: '11222333000181',
        emitente_nome: 'Fornecedor',
        emitida_em: '2026-12-01T10:00:00-03:00',
        valor: 123456,
        situacao: 3,
      },
    ],
    ...extra,
  });
}

async function abrir(perfil: 'dono' | 'fiscal' | 'operador' = 'dono', acessos?: string[]) {
  const aoImportar = vi.fn();
  const caixa = await montar(
    <PainelCaptura
      usuario={{ nome: 'Ana', perfil, acessos: acessos ?? acessosPadrao(perfil) }}
      aoImportar={aoImportar}
      aoSessaoPerdida={vi.fn()}
    />,
  );
  await clicar(botaoPorNome('Captura automática com certificado A1 (3 clientes)', caixa));
  return { caixa, aoImportar };
}

describe('painel de captura', () => {
  it('não aparece com a chave da captura desligada', async () => {
    const p = programa();
    chave.ligada = false;
    try {
      const caixa = await montar(
        <PainelCaptura
          usuario={{ nome: 'Ana', perfil: 'dono' }}
          aoImportar={vi.fn()}
          aoSessaoPerdida={vi.fn()}
        />,
      );
      expect(caixa.innerHTML).toBe('');
      expect(p.chamadas).toEqual([]);
    } finally {
      chave.ligada = true;
    }
  });

  it('mostra os clientes com certificado, a espera, a validade e os resumos', async () => {
    programa();
    const { caixa } = await abrir();
    expect(talvezPorTestid('captura-cliente-4')).toBeNull();
    const alfa = porTestid('captura-cliente-1');
    expect(texto(alfa)).toContain('10/12/2026 · 137 Nenhum documento localizado');
    expect(texto(alfa)).toContain('5 nota(s) capturada(s) no total · 2 só com o resumo');
    const buscarAlfa = botaoPorNome('Buscar notas de Alfa', caixa);
    expect(texto(buscarAlfa)).toBe('Aguarde 2 min');
    expect(buscarAlfa.disabled).toBe(true);
    expect(texto(porTestid('captura-cliente-2'))).toContain('Venceu em 10/01/2026');
    expect(botaoPorNome('Buscar notas de Beta', caixa).disabled).toBe(true);
    expect(texto(porTestid('captura-cliente-3'))).toContain('Só vale a partir de 03/02/2027');
    expect(texto(porTestid('captura-cliente-3'))).toContain('ainda não buscou');
    expect(texto(botaoPorNome('Buscar notas de Gama', caixa))).toBe('Buscar notas');
    expect(texto(porTestid('resumos-captura'))).toContain(
      'Notas só com o resumo (1)',
    );
    expect(texto(porTestid('resumos-captura'))).toContain(
      'Alfa · de Fornecedor · 01/12/2026 · R$ 1.234,56 · cancelada chave ' + '3'.repeat(44),
    );
  });

  it('busca as notas, relata o resultado e recarrega', async () => {
    const pendente = adiada();
    const p = programa({ captura_executar: () => pendente.promessa });
    const { caixa, aoImportar } = await abrir();
    await clicar(botaoPorNome('Buscar notas de Gama', caixa));
    expect(texto(porTestid('mensagem-captura'))).toBe('Buscando as notas de Gama na Receita…');
    expect(texto(botaoPorNome('Buscar notas de Gama', caixa))).toBe('Buscando…');
    expect(botaoPorNome('Buscar notas de Gama', caixa).disabled).toBe(true);
    await act(async () =>
      pendente.resolver({
        fim: 'em_dia',
        lotes: 1,
        notas_importadas: 2,
        ja_estavam: 0,
        resumos: 0,
        eventos: 0,
        ignorados: 0,
        cstat: 138,
        motivo: 'Documento localizado',
        espera_segundos: 3600,
      }),
    );
    await esperar();
    expect(p.de('captura_executar')).toEqual([{ clienteId: 3 }]);
    const mensagem = porTestid('mensagem-captura');
    expect(mensagem.getAttribute('role')).toBe('status');
    expect(texto(mensagem)).toBe(
      'Gama: 2 nota(s) nova(s) no cofre. Está em dia. Pela regra da Receita, a próxima busca só ' +
        'pode ser feita daqui a 1 hora.',
    );
    expect(aoImportar).toHaveBeenCalledTimes(1);
    expect(p.de('captura_listar').length).toBe(2);
    expect(texto(botaoPorNome('Buscar notas de Gama', caixa))).toBe('Buscar notas');
  });

  it('mostra a recusa do programa e remove o certificado', async () => {
    programa({
      captura_executar: () => {
        throw 'Este recurso chega numa próxima atualização do Quorvel.';
      },
      certificado_remover: () => null,
    });
    const { caixa, aoImportar } = await abrir();
    await clicar(botaoPorNome('Buscar notas de Gama', caixa));
    expect(porTestid('mensagem-captura').getAttribute('role')).toBe('alert');
    expect(texto(porTestid('mensagem-captura'))).toBe(
      'Este recurso chega numa próxima atualização do Quorvel.',
    );
    expect(aoImportar).not.toHaveBeenCalled();
    await clicar(botaoPorNome('Remover certificado de Gama', caixa));
    expect(texto(porTestid('mensagem-captura'))).toBe(
      'Certificado de Gama removido deste computador.',
    );
  });

  it('mostra só os botões das permissões da pessoa', async () => {
    programa();
    const semCaptura = (await abrir('dono', ['ver_notas', 'gerenciar_certificados'])).caixa;
    expect(botoesPorNome('Buscar notas de Gama', semCaptura)).toEqual([]);
    expect(botoesPorNome('Trocar', semCaptura).length).toBe(3);
    expect(botoesPorNome('Remover certificado de Gama', semCaptura).length).toBe(1);

    const analista = (await abrir('fiscal')).caixa;
    expect(botoesPorNome('Buscar notas de Gama', analista).length).toBe(1);
    expect(botoesPorNome('Trocar', analista)).toEqual([]);
    expect(texto(analista)).toContain(
      'Só o coordenador e o sócio cadastram, trocam ou removem certificados.',
    );
  });
});

describe('diálogo do certificado', () => {
  function escolherArquivo(campo: HTMLInputElement, arquivo: File) {
    Object.defineProperty(campo, 'files', { value: [arquivo], configurable: true });
    campo.dispatchEvent(new Event('change', { bubbles: true }));
  }

  it('confere na ordem, envia o arquivo em Base64 e esvazia a senha', async () => {
    const p = programa({
      certificado_salvar: (args) => {
        if (args.senha !== 'certa') throw 'Senha incorreta ou arquivo de certificado inválido.';
        return null;
      },
    });
    const { caixa } = await abrir();
    await clicar(botaoPorNome('Cadastrar certificado de um cliente', caixa));
    const dialogo = porTestid('dialogo-certificado');
    const erro = () => texto(porTestid('erro-certificado'));
    const [arquivo, senha] = [...dialogo.querySelectorAll('input')] as HTMLInputElement[];
    const cliente = dialogo.querySelector('select')!;
    expect([...cliente.options].map((o) => o.text)).toEqual([
      'Escolha…',
      'Alfa',
      'Beta',
      'Gama',
      'Sem certificado',
    ]);

    await enviar(dialogo.querySelector('form')!);
    expect(erro()).toBe('Escolha o cliente.');
    await digitar(cliente, '4');
    await enviar(dialogo.querySelector('form')!);
    expect(erro()).toBe('Escolha o arquivo do certificado (.pfx ou .p12).');
    await act(async () => escolherArquivo(arquivo, new File([new Uint8Array(200_000)], 'a.pfx')));
    await enviar(dialogo.querySelector('form')!);
    expect(erro()).toBe('Digite a senha do certificado.');
    await digitar(senha, 'errada');
    await enviar(dialogo.querySelector('form')!);
    expect(erro()).toBe('Arquivo grande demais para ser um certificado A1.');
    expect(p.de('certificado_salvar')).toEqual([]);

    await act(async () =>
      escolherArquivo(arquivo, new File([new Uint8Array([0xfb, 0xff, 0x00])], 'a.pfx')),
    );
    await enviar(dialogo.querySelector('form')!);
    await esperar();
    expect(erro()).toBe('Senha incorreta ou arquivo de certificado inválido.');
    expect(senha.value).toBe('');
    await digitar(senha, 'certa');
    await enviar(dialogo.querySelector('form')!);
    await esperar();
    expect(p.de('certificado_salvar')).toEqual([
      { clienteId: 4, arquivo: '+/8A', senha: 'errada' },
      { clienteId: 4, arquivo: '+/8A', senha: 'certa' },
    ]);
    expect(talvezPorTestid('dialogo-certificado')).toBeNull();
    expect(texto(porTestid('mensagem-captura'))).toBe('Certificado conferido e guardado.');
  });

  it('"Trocar" abre com o cliente preso', async () => {
    programa();
    const { caixa } = await abrir();
    await clicar(botoesPorNome('Trocar', caixa)[1]);
    const cliente = porTestid('dialogo-certificado').querySelector('select')!;
    expect(cliente.value).toBe('2');
    expect(cliente.disabled).toBe(true);
    await clicar(botaoPorNome('Fechar'));
    expect(talvezPorTestid('dialogo-certificado')).toBeNull();
  });
});
