import { ArrowLeft, FileDown } from 'lucide-react';
import { useEffect, useState } from 'react';

import { comandosNotas, type DetalheNota as Detalhe, type ItemNota } from '../api/notas';
import { useEnvio } from '../envio';
import { formatarData, formatarDinheiro } from '../formatos';
import { Aviso } from '../kit/Aviso';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import { baixarArquivo, FalhaDanfse, gerarDanfse } from './danfse';
import {
  eNfse,
  formatarCodigoTributacao,
  formatarTaxa,
  marcadorDaConferencia,
  rotuloPapel,
  situacaoDaNota,
  tituloDaNota,
} from './notas';

const ERRO_PADRAO = 'Não foi possível concluir. Tente de novo.';

interface Props {
  id: number;
  aoVoltar: () => void;
  aoSessaoPerdida: () => void;
  // Como gerar o PDF (os testes passam o seu).
  gerar?: (xml: string) => Promise<Blob>;
}

function LinhaDoItem({ item, nfse }: { item: ItemNota; nfse: boolean }) {
  const marcador = marcadorDaConferencia(item);
  const ibs =
    item.v_ibs_uf === null ? null : item.v_ibs_uf + (item.v_ibs_mun ?? 0);
  return (
    <tr data-testid={`item-${item.numero}`} className="border-t border-border align-top">
      <td className="px-3 py-2.5">
        {`${item.numero}. ${item.descricao}`}
        <div className="text-[12px] text-muted-foreground">
          {nfse
            ? item.ctribnac !== null
              ? `Código de tributação nacional ${formatarCodigoTributacao(item.ctribnac)}`
              : 'Serviço'
            : `CFOP ${item.cfop}`}
        </div>
      </td>
      <td className="px-3 py-2.5">{nfse ? (item.nbs ?? '—') : item.ncm}</td>
      <td className="px-3 py-2.5 whitespace-nowrap">
        {item.cst === null ? '—' : `${item.cst} · ${item.cclasstrib ?? ''}`}
      </td>
      <td className="px-3 py-2.5 whitespace-nowrap">
        {item.base === null ? '—' : formatarDinheiro(item.base)}
      </td>
      <td className="px-3 py-2.5 whitespace-nowrap">
        {ibs === null ? '—' : formatarDinheiro(ibs)}
        {item.p_ibs_uf !== null ? (
          <div className="text-[12px] text-muted-foreground">
            {formatarTaxa(item.p_ibs_uf + (item.p_ibs_mun ?? 0))}
          </div>
        ) : null}
      </td>
      <td className="px-3 py-2.5 whitespace-nowrap">
        {item.v_cbs === null ? '—' : formatarDinheiro(item.v_cbs)}
        {item.p_cbs !== null ? (
          <div className="text-[12px] text-muted-foreground">{formatarTaxa(item.p_cbs)}</div>
        ) : null}
      </td>
      <td className="px-3 py-2.5" data-testid={`item-${item.numero}-conferencia`}>
        <Marcador tom={marcador.tom}>{marcador.texto}</Marcador>
        {marcador.detalhe ? (
          <div className="mt-1 text-[12px] text-muted-foreground">{marcador.detalhe}</div>
        ) : null}
      </td>
    </tr>
  );
}

// O detalhe de uma nota: cabeçalho, itens com o IBS/CBS da nota e a conferência de cada um e,
// para a NFS-e, o DANFSe em PDF.
export function DetalheNota(props: Props) {
  const { id, aoVoltar, aoSessaoPerdida, gerar = (xml) => gerarDanfse(xml) } = props;
  const [detalhe, setDetalhe] = useState<Detalhe | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const recusar = useRecusa(aoSessaoPerdida, setErro, ERRO_PADRAO, true);
  const { ocupado: gerando, erro: erroDanfse, enviar } = useEnvio(aoSessaoPerdida, ERRO_PADRAO);
  const sequencia = useSequencia();

  useEffect(() => {
    const vale = sequencia.nova();
    setDetalhe(null);
    setErro(null);
    comandosNotas.detalhe(id).then(
      (valor) => {
        if (vale()) setDetalhe(valor);
      },
      (recusa) => {
        if (vale()) recusar(recusa);
      },
    );
  }, [id, sequencia, recusar]);

  if (erro !== null) {
    return (
      <div data-testid="detalhe-nota" className="flex flex-col items-start gap-4">
        <Aviso tipo="erro" testid="detalhe-erro">
          {erro}
        </Aviso>
        <button type="button" data-testid="detalhe-voltar" className={estilos.secundario} onClick={aoVoltar}>
          Voltar
        </button>
      </div>
    );
  }
  if (detalhe === null) {
    return (
      <p data-testid="detalhe-carregando" className="text-[14px] text-muted-foreground">
        Carregando nota…
      </p>
    );
  }

  const { nota, itens } = detalhe;
  const nfse = eNfse(nota);
  const situacao = situacaoDaNota(nota.situacao);
  const contraparte =
    nota.contraparte_nome ?? (nfse ? 'tomador não identificado' : 'consumidor final');
  let linhaChave = `Chave ${nota.chave} · município ${nota.municipio}/${nota.uf}`;
  if (nfse) linhaChave += ` · competência ${formatarData(nota.fato_gerador)}`;
  if (nota.conferida_em !== null) linhaChave += ` · conferida em ${formatarData(nota.conferida_em)}`;
  if (nota.versao_calculadora) linhaChave += ` com a calculadora da Receita ${nota.versao_calculadora}`;

  function gerarPdf() {
    void enviar(async () => {
      try {
        const { conteudo } = await comandosNotas.xml(nota.id);
        const pdf = await gerar(conteudo);
        baixarArquivo(pdf, `DANFSe-${nota.chave}.pdf`);
      } catch (falha) {
        // The document generator's own failures carry their sentence.
        throw falha instanceof FalhaDanfse ? falha.message : falha;
      }
    });
  }

  return (
    <div data-testid="detalhe-nota" className="flex flex-col gap-5">
      <header className="flex flex-col gap-2">
        <div>
          <button
            type="button"
            data-testid="detalhe-voltar"
            className="inline-flex items-center gap-1.5 text-[13.5px] font-medium text-primary hover:underline"
            onClick={aoVoltar}
          >
            <ArrowLeft aria-hidden="true" size={15} strokeWidth={2} />
            Voltar para as notas
          </button>
        </div>
        <h1 className="flex flex-wrap items-center gap-3 font-titulo text-[24px] font-bold text-foreground">
          <span data-testid="detalhe-titulo">{tituloDaNota(nota)}</span>
          <Marcador tom={situacao.tom}>{situacao.rotulo}</Marcador>
        </h1>
        <p data-testid="detalhe-linha" className="text-[14px] text-foreground">
          {`${nota.cliente} · ${rotuloPapel(nota)} em ${formatarData(nota.emitida_em)} · ${contraparte} · ${formatarDinheiro(nota.valor_total)}`}
        </p>
        <p data-testid="detalhe-chave" className="text-[13px] break-all text-muted-foreground">
          {linhaChave}
        </p>
        {nfse ? (
          <div className="flex flex-col items-start gap-2">
            <button
              type="button"
              data-testid="detalhe-danfse"
              className={estilos.secundario}
              disabled={gerando}
              onClick={gerarPdf}
            >
              <FileDown aria-hidden="true" size={16} strokeWidth={2.25} />
              {gerando ? 'Gerando o DANFSe…' : 'Gerar DANFSe (PDF)'}
            </button>
            {erroDanfse ? (
              <Aviso tipo="erro" testid="detalhe-danfse-erro">
                {erroDanfse}
              </Aviso>
            ) : null}
          </div>
        ) : null}
      </header>

      <div className={`${estilos.cartao} overflow-x-auto`}>
        <table data-testid="detalhe-itens" className="w-full text-left text-[13.5px]">
          <thead className="text-[12px] text-muted-foreground">
            <tr>
              <th className="px-3 py-2 font-semibold">Item</th>
              <th className="px-3 py-2 font-semibold">{nfse ? 'NBS' : 'NCM'}</th>
              <th className="px-3 py-2 font-semibold">CST · cClassTrib</th>
              <th className="px-3 py-2 font-semibold">Base</th>
              <th className="px-3 py-2 font-semibold">IBS na nota</th>
              <th className="px-3 py-2 font-semibold">CBS na nota</th>
              <th className="px-3 py-2 font-semibold">Conferência</th>
            </tr>
          </thead>
          <tbody>
            {[...itens]
              .sort((a, b) => a.numero - b.numero)
              .map((item) => (
                <LinhaDoItem key={item.numero} item={item} nfse={nfse} />
              ))}
          </tbody>
        </table>
      </div>
      <p data-testid="detalhe-rodape" className="text-[12.5px] text-muted-foreground">
        {'A conferência compara os valores com tolerância de 1 centavo. Os códigos de erro (REG-…) e os textos são os da própria calculadora da Receita.' +
          (nfse
            ? ' O DANFSe é montado pelo gerador oficial da Receita Federal (DANFSe v2.0) a partir do XML guardado no cofre; se a nota foi cancelada ou substituída depois, isso não aparece no PDF.'
            : '')}
      </p>
    </div>
  );
}
