import { afterEach, describe, expect, it, vi } from 'vitest';

import type { ItemNota, Nota } from '../api/notas';
import { clicar, montar, porTestid, talvezPorTestid, texto } from '../teste/montar';
import { adiada, instalarProgramaFalso } from '../teste/programaFalso';
import { DetalheNota } from './DetalheNota';
import { FalhaDanfse, TEXTO_INSTALACAO } from './danfse';

afterEach(() => {
  vi.restoreAllMocks();
});

const chaveNfse = '3'.repeat(50);

const nfse: Nota = {
  id: 7,
  cliente_id: 1,
  cliente: 'Clínica Boa Ltda',
  chave: chaveNfse,
  modelo: 0,
  numero: 12345,
  serie: 900,
  emitida_em: '2026-03-05T09:30:00-03:00',
  fato_gerador: '2026-03-01T00:00:00-03:00',
  competencia: '2026-03',
  papel: 'emitida',
  contraparte_nome: null,
  contraparte_doc: null,
  uf: 'SP',
  municipio: '3509502',
  crt: null,
  valor_total: 150000,
  situacao: 'divergente',
  conferida_em: '2026-03-20T12:00:00.000Z',
  versao_calculadora: '1.2 / 2025.10',
  problemas: 1,
};

function item(numero: number, campos: Partial<ItemNota> = {}): ItemNota {
  return {
    numero,
    descricao: 'Consulta',
    ncm: '',
    cfop: '',
    nbs: '115011000',
    ctribnac: '010501',
    valor: 150000,
    cst: '000',
    cclasstrib: '000001',
    base: 150000,
    p_ibs_uf: 1000,
    v_ibs_uf: 150,
    p_ibs_mun: 0,
    v_ibs_mun: null,
    p_cbs: 9000,
    v_cbs: 1350,
    conferencia: '{"situacao":"divergente","v_ibs_uf":250,"v_ibs_mun":0,"v_cbs":2250}',
    ...campos,
  };
}

function celulas(linha: HTMLElement): string[] {
  return [...linha.querySelectorAll('td')].map((td) =>
    [...td.childNodes].map((filho) => (filho.textContent ?? '').trim()).join(' '),
  );
}

describe('detalhe da nota', () => {
  it('NFS-e: cabeçalho, itens e o rodapé do DANFSe', async () => {
    instalarProgramaFalso({
      nota_detalhe: () => ({
        nota: nfse,
        itens: [item(2, { ctribnac: null, nbs: null, cst: null, cclasstrib: null, base: null, p_ibs_uf: null, v_ibs_uf: null, p_cbs: null, v_cbs: null, conferencia: 'x' }), item(1)],
      }),
    });
    await montar(<DetalheNota id={7} aoVoltar={vi.fn()} aoSessaoPerdida={vi.fn()} />);
    expect(texto(porTestid('detalhe-titulo'))).toBe('NFS-e 12.345');
    expect(texto(porTestid('detalhe-linha'))).toBe(
      'Clínica Boa Ltda · prestada em 05/03/2026 · tomador não identificado · R$ 1.500,00',
    );
    expect(texto(porTestid('detalhe-chave'))).toBe(
      `Chave ${chaveNfse} · município 3509502/SP · competência 01/03/2026 · conferida em 20/03/2026 com a calculadora da Receita 1.2 / 2025.10`,
    );
    expect(celulas(porTestid('item-1'))).toEqual([
      '1. Consulta Código de tributação nacional 01.05.01',
      '115011000',
      '000 · 000001',
      'R$ 1.500,00',
      'R$ 1,50 0,10%',
      'R$ 13,50 0,90%',
      'Valor diferente Receita: IBS R$ 2,50 · CBS R$ 22,50',
    ]);
    expect(celulas(porTestid('item-2'))).toEqual([
      '2. Consulta Serviço',
      '—',
      '—',
      '—',
      '—',
      '—',
      'Sem grupo IBS/CBS',
    ]);
    expect(porTestid('detalhe-itens').querySelector('tbody tr')?.getAttribute('data-testid')).toBe(
      'item-1',
    );
    expect(texto(porTestid('detalhe-rodape'))).toMatch(/não aparece no PDF\.$/);
    expect(texto(porTestid('detalhe-danfse'))).toBe('Gerar DANFSe (PDF)');
  });

  it('NF-e sem DANFSe, com NCM e CFOP', async () => {
    instalarProgramaFalso({
      nota_detalhe: () => ({
        nota: { ...nfse, modelo: 65, contraparte_nome: null, conferida_em: null, versao_calculadora: null },
        itens: [item(1, { ncm: '10063021', cfop: '5102', nbs: null, ctribnac: null, conferencia: null })],
      }),
    });
    await montar(<DetalheNota id={7} aoVoltar={vi.fn()} aoSessaoPerdida={vi.fn()} />);
    expect(texto(porTestid('detalhe-linha'))).toContain(' · consumidor final · ');
    expect(texto(porTestid('detalhe-chave'))).toBe(`Chave ${chaveNfse} · município 3509502/SP`);
    expect(talvezPorTestid('detalhe-danfse')).toBeNull();
    expect(texto(porTestid('detalhe-rodape'))).toBe(
      'A conferência compara os valores com tolerância de 1 centavo. Os códigos de erro (REG-…) e os textos são os da própria calculadora da Receita.',
    );
    expect(celulas(porTestid('item-1')).slice(0, 2)).toEqual(['1. Consulta CFOP 5102', '10063021']);
    expect(celulas(porTestid('item-1'))[6]).toBe('A conferir');
    expect(texto(porTestid('detalhe-itens').querySelector('thead')!)).toContain('NCM');
  });

  it('recusa do detalhe mostra o aviso e "Voltar"', async () => {
    instalarProgramaFalso({
      nota_detalhe: () => {
        throw 'Nota não encontrada.';
      },
    });
    const voltar = vi.fn();
    await montar(<DetalheNota id={9} aoVoltar={voltar} aoSessaoPerdida={vi.fn()} />);
    expect(texto(porTestid('detalhe-erro'))).toBe('Nota não encontrada.');
    await clicar(porTestid('detalhe-voltar'));
    expect(voltar).toHaveBeenCalled();
  });

  it('DANFSe: baixa o PDF com o nome da chave; as falhas ficam sob o botão', async () => {
    const falso = instalarProgramaFalso({
      nota_detalhe: () => ({ nota: nfse, itens: [] }),
      nota_xml: () => ({ nome: 'a.xml', conteudo: '<NFSe/>' }),
    });
    const pdf = adiada<Blob>();
    const gerar = vi.fn(() => pdf.promessa);
    const criarUrl = vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:pdf');
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => {});
    const baixados: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      baixados.push(this.download);
    });
    await montar(
      <DetalheNota id={7} aoVoltar={vi.fn()} aoSessaoPerdida={vi.fn()} gerar={gerar} />,
    );
    await clicar(porTestid('detalhe-danfse'));
    expect(falso.de('nota_xml')).toEqual([{ id: 7 }]);
    expect(gerar).toHaveBeenCalledWith('<NFSe/>');
    expect(texto(porTestid('detalhe-danfse'))).toBe('Gerando o DANFSe…');
    expect((porTestid('detalhe-danfse') as HTMLButtonElement).disabled).toBe(true);
    pdf.resolver(new Blob(['%PDF-'], { type: 'application/pdf' }));
    await clicar(porTestid('detalhe-titulo'));
    expect(baixados).toEqual([`DANFSe-${chaveNfse}.pdf`]);
    expect(criarUrl).toHaveBeenCalledTimes(1);
    expect(texto(porTestid('detalhe-danfse'))).toBe('Gerar DANFSe (PDF)');

    gerar.mockImplementation(() => Promise.reject(new FalhaDanfse(TEXTO_INSTALACAO)));
    await clicar(porTestid('detalhe-danfse'));
    expect(texto(porTestid('detalhe-danfse-erro'))).toBe(TEXTO_INSTALACAO);

    falso.responder('nota_xml', () => {
      throw 'Nesta estação o XML fica no servidor do escritório.';
    });
    gerar.mockClear();
    await clicar(porTestid('detalhe-danfse'));
    expect(texto(porTestid('detalhe-danfse-erro'))).toBe(
      'Nesta estação o XML fica no servidor do escritório.',
    );
    expect(gerar).not.toHaveBeenCalled();
    expect(baixados).toHaveLength(1);
  });

  it.each([
    ['ao ler a nota', 'nota_detalhe'],
    ['ao gerar o DANFSe', 'nota_xml'],
  ])('sessão perdida %s volta à entrada', async (_, comando) => {
    instalarProgramaFalso({
      nota_detalhe: () => ({ nota: nfse, itens: [] }),
      [comando]: () => {
        throw 'Sua sessão expirou. Entre de novo.';
      },
    });
    const aoSessaoPerdida = vi.fn();
    await montar(<DetalheNota id={7} aoVoltar={vi.fn()} aoSessaoPerdida={aoSessaoPerdida} />);
    if (comando === 'nota_xml') await clicar(porTestid('detalhe-danfse'));
    expect(aoSessaoPerdida).toHaveBeenCalledTimes(1);
  });
});
