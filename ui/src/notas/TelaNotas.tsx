import { FileUp, RefreshCw, ShieldCheck } from 'lucide-react';
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ChangeEvent } from 'react';

import { recursosLiberados, temAcesso, type RecursosLiberados } from '../acessos';
import {
  comandosNotas,
  type Nota,
  type PaginaNotas,
  type ResultadoImportacao,
  type ResumoNotas,
  type SituacaoNota,
} from '../api/notas';
import { useBuscaAdiada } from '../busca';
import { PainelCaptura } from '../captura/PainelCaptura';
import { useEnvio } from '../envio';
import { formatarData, formatarDinheiro } from '../formatos';
import { Aviso } from '../kit/Aviso';
import { CampoBusca } from '../kit/CampoBusca';
import { CampoMes } from '../kit/CampoData';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CartaoContador } from '../kit/CartaoContador';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import type { Sessao } from '../tipos';
import { mascaraDocumento } from '../vocabulario';
import { DetalheNota } from './DetalheNota';
import {
  arquivoGrandeDemais,
  lerArquivoXml,
  linhaDoSimples,
  problemasDaNota,
  resumoDaImportacao,
  rotuloPapel,
  situacaoDaNota,
  situacoes,
  textoDaConferencia,
  textoDaReabertura,
  tituloDaNota,
} from './notas';

const ERRO_CARGA = 'Não foi possível carregar as notas.';

const opcoesDeSituacao = situacoes.map((s) => ({ valor: s.situacao, nome: s.rotulo }));

interface Props {
  usuario: Sessao;
  conferencia: boolean;
  aoSessaoPerdida: () => void;
  // Os interruptores desta versão (os testes passam os seus).
  recursos?: Readonly<RecursosLiberados>;
}

// The nearest container that scrolls (the frame's screen area).
function areaQueRola(elemento: HTMLElement | null): HTMLElement | null {
  for (let pai = elemento?.parentElement; pai; pai = pai.parentElement) {
    const { overflowY } = getComputedStyle(pai);
    if (overflowY === 'auto' || overflowY === 'scroll') return pai;
  }
  return null;
}

// Os quatro contadores, na ordem da tela: rótulo, valor, cor e o filtro que cada um põe.
function contadores(resumo: ResumoNotas) {
  return [
    {
      testid: 'notas-total',
      rotulo: 'Notas no cofre',
      valor: resumo.total,
      cor: 'text-foreground',
      filtro: '' as const,
    },
    {
      testid: 'notas-pendentes',
      rotulo: 'A conferir',
      valor: resumo.pendentes,
      cor: resumo.pendentes > 0 ? 'text-info' : 'text-foreground',
      filtro: 'pendente' as const,
    },
    {
      testid: 'notas-ok',
      rotulo: 'Conferidas sem divergência',
      valor: resumo.ok,
      cor: 'text-success',
      filtro: 'ok' as const,
    },
    {
      testid: 'notas-divergentes',
      rotulo: 'Com divergência',
      valor: resumo.divergentes,
      cor: resumo.divergentes > 0 ? 'text-destructive' : 'text-foreground',
      filtro: 'divergente' as const,
    },
  ];
}

function LinhaDaNota({ nota, aoAbrir }: { nota: Nota; aoAbrir: () => void }) {
  const situacao = situacaoDaNota(nota.situacao);
  return (
    <tr data-testid={`nota-${nota.id}`} className="border-t border-border align-top">
      <td className="px-3 py-2.5">
        <button
          type="button"
          data-testid={`nota-abrir-${nota.id}`}
          className={estilos.link}
          onClick={aoAbrir}
        >
          {tituloDaNota(nota)}
        </button>
        <div className="text-[12px] text-muted-foreground">
          {`${formatarData(nota.emitida_em)} · ${rotuloPapel(nota)} · ${nota.uf}`}
        </div>
      </td>
      <td className="px-3 py-2.5">{nota.cliente}</td>
      <td className="px-3 py-2.5">
        {nota.contraparte_nome ?? 'Consumidor final'}
        {nota.contraparte_doc ? (
          <div className="text-[12px] text-muted-foreground">
            {mascaraDocumento(nota.contraparte_doc)}
          </div>
        ) : null}
      </td>
      <td className="px-3 py-2.5 whitespace-nowrap">{formatarDinheiro(nota.valor_total)}</td>
      <td className="px-3 py-2.5">
        <Marcador tom={situacao.tom}>{situacao.rotulo}</Marcador>
        {nota.problemas > 0 ? (
          <div className="mt-1 text-[12px] text-destructive">{problemasDaNota(nota.problemas)}</div>
        ) : null}
      </td>
    </tr>
  );
}

// A tela "Notas fiscais" e, com `conferencia`, a "Conferência de notas": contadores, filtros,
// lista, importação de XML e os botões da conferência do IBS/CBS.
export function TelaNotas({
  usuario,
  conferencia,
  aoSessaoPerdida,
  recursos = recursosLiberados,
}: Props) {
  const [competencia, setCompetencia] = useState('');
  const [situacao, setSituacao] = useState<SituacaoNota | ''>(conferencia ? 'divergente' : '');
  const [busca, setBusca] = useState('');
  const [buscaAdiada, setBuscaAdiada] = useState('');
  const [pagina, setPagina] = useState<PaginaNotas | null>(null);
  const [resumo, setResumo] = useState<ResumoNotas | null>(null);
  const [aberta, setAberta] = useState<number | null>(null);
  const [importacao, setImportacao] = useState<ResultadoImportacao | null>(null);
  const [sucesso, setSucesso] = useState<string | null>(null);
  // One error line: the actions' refusals (lost session included) and the reads' ones.
  const { ocupado, erro, mostrarErro, recusar: recusarAcao, enviar } = useEnvio(aoSessaoPerdida);
  const [vez, setVez] = useState(0);
  const sequenciaLista = useSequencia();
  const sequenciaResumo = useSequencia();
  const seletor = useRef<HTMLInputElement>(null);
  const lista = useRef<HTMLDivElement>(null);
  // Where the screen area was scrolled to when a note was opened.
  const rolagemDaLista = useRef<number | null>(null);

  const podeAgir = temAcesso(usuario, 'importar_notas');
  const conferenciaLiberada = recursos.conferenciaIbsCbs;
  const recusar = useRecusa(aoSessaoPerdida, mostrarErro, ERRO_CARGA);

  useBuscaAdiada(busca, setBuscaAdiada);

  useEffect(() => {
    const valeLista = sequenciaLista.nova();
    const valeResumo = sequenciaResumo.nova();
    const mes = competencia === '' ? null : competencia;
    comandosNotas
      .listar({
        competencia: mes,
        situacao: situacao === '' ? null : situacao,
        busca: buscaAdiada,
        pagina: 0,
      })
      .then(
        (valor) => {
          if (valeLista()) setPagina(valor);
        },
        (recusa) => {
          if (valeLista()) recusar(recusa);
        },
      );
    comandosNotas.resumo(mes).then(
      (valor) => {
        if (valeResumo()) setResumo(valor);
      },
      (recusa) => {
        if (valeResumo()) recusar(recusa);
      },
    );
  }, [competencia, situacao, buscaAdiada, vez, sequenciaLista, sequenciaResumo, recusar]);

  const recarregar = useCallback(() => setVez((atual) => atual + 1), []);

  function importar(evento: ChangeEvent<HTMLInputElement>) {
    const arquivos = Array.from(evento.target.files ?? []);
    // O seletor volta a ficar vazio: os mesmos arquivos podem ser escolhidos de novo.
    evento.target.value = '';
    if (arquivos.length === 0) return;
    mostrarErro(null);
    setSucesso(null);
    setImportacao(null);
    const grande = arquivoGrandeDemais(arquivos);
    if (grande !== null) {
      mostrarErro(`Arquivo grande demais (máximo de 5 MB): ${grande}.`);
      return;
    }
    void enviar(async () => {
      const lidos = await Promise.all(arquivos.map(lerArquivoXml));
      setImportacao(await comandosNotas.importar(lidos));
      recarregar();
    });
  }

  function conferir() {
    setSucesso(null);
    void enviar(async () => {
      const resultado = await comandosNotas.conferir(competencia === '' ? null : competencia);
      setSucesso(textoDaConferencia(resultado));
      recarregar();
    });
  }

  // Not a busy action: the buttons stay as they are while the month is reopened.
  async function reabrir() {
    if (competencia === '') {
      mostrarErro('Escolha a competência para conferir de novo.');
      return;
    }
    mostrarErro(null);
    try {
      const notas = await comandosNotas.reabrir(competencia);
      setSucesso(textoDaReabertura(notas));
      recarregar();
    } catch (recusa) {
      recusarAcao(recusa);
    }
  }

  // The list stays mounted (hidden) under an open note, so it comes back as it was, at the same
  // height, without being read again.
  function abrirNota(id: number) {
    const area = areaQueRola(lista.current);
    rolagemDaLista.current = area?.scrollTop ?? 0;
    setAberta(id);
    if (area) area.scrollTop = 0;
  }

  useLayoutEffect(() => {
    const area = areaQueRola(lista.current);
    if (aberta !== null || rolagemDaLista.current === null) return;
    if (area) area.scrollTop = rolagemDaLista.current;
    rolagemDaLista.current = null;
  }, [aberta]);

  const simples = resumo ? linhaDoSimples(resumo) : null;

  return (
    <>
      {aberta !== null ? (
        <DetalheNota
          id={aberta}
          aoVoltar={() => setAberta(null)}
          aoSessaoPerdida={aoSessaoPerdida}
        />
      ) : null}
      <div
        ref={lista}
        data-testid="tela-notas"
        hidden={aberta !== null}
        className="flex flex-col gap-5"
      >
        <header className="flex flex-wrap items-start gap-4">
          <div className="min-w-0 flex-1">
            {conferencia ? (
              <>
                <p className="text-[12.5px] text-muted-foreground">Reforma tributária ›</p>
                <h1 className="font-titulo text-[24px] font-bold text-foreground">
                  Conferência de notas
                </h1>
                <p className="mt-1 text-[14px] text-muted-foreground">
                  O IBS e a CBS de cada item são recalculados na Calculadora de Tributos da Receita
                  Federal e comparados com o que veio na nota.
                </p>
              </>
            ) : (
              <>
                <h1 className="font-titulo text-[24px] font-bold text-foreground">Notas fiscais</h1>
                <p className="mt-1 text-[14px] text-muted-foreground">
                  Cofre de NF-e, NFC-e e NFS-e nacional por cliente. Importe os XML: o sistema acha
                  o cliente pelo CNPJ do emitente (ou prestador) ou do destinatário (ou tomador).
                </p>
              </>
            )}
          </div>
          {podeAgir && !conferencia ? (
            <div>
              <input
                ref={seletor}
                type="file"
                multiple
                accept=".xml,text/xml,application/xml"
                aria-label="Arquivos XML das notas"
                data-testid="notas-arquivos"
                className="hidden"
                disabled={ocupado}
                onChange={importar}
              />
              <button
                type="button"
                data-testid="notas-importar"
                className={estilos.primario}
                disabled={ocupado}
                onClick={() => seletor.current?.click()}
              >
                <FileUp aria-hidden="true" size={16} strokeWidth={2.25} />
                Importar XML
              </button>
            </div>
          ) : null}
          {podeAgir && conferencia && conferenciaLiberada ? (
            <div className="flex flex-wrap gap-2">
              <button
                type="button"
                data-testid="notas-conferir-de-novo"
                className={estilos.secundario}
                disabled={ocupado}
                onClick={reabrir}
              >
                <RefreshCw aria-hidden="true" size={16} strokeWidth={2.25} />
                Conferir de novo
              </button>
              <button
                type="button"
                data-testid="notas-conferir"
                className={estilos.primario}
                disabled={ocupado}
                onClick={conferir}
              >
                <ShieldCheck aria-hidden="true" size={16} strokeWidth={2.25} />
                {ocupado ? 'Trabalhando…' : 'Conferir pendentes'}
              </button>
            </div>
          ) : null}
        </header>
        {conferencia ? null : (
          <PainelCaptura
            usuario={usuario}
            aoImportar={recarregar}
            aoSessaoPerdida={aoSessaoPerdida}
          />
        )}
        {conferencia && !conferenciaLiberada ? (
          <p
            role="status"
            data-testid="notas-em-breve"
            className="text-[14px] text-muted-foreground"
          >
            A conferência automática do IBS e da CBS com a Calculadora da Receita ainda não está
            nesta versão. Este recurso chega numa próxima atualização, que o programa instala
            sozinho.
          </p>
        ) : null}

        {resumo ? (
          <section aria-label="Contadores" className="flex flex-col gap-2">
            <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
              {contadores(resumo).map((contador) => (
                <CartaoContador
                  key={contador.testid}
                  idTeste={contador.testid}
                  rotulo={contador.rotulo}
                  valor={contador.valor}
                  cor={contador.cor}
                  aoEscolher={() => setSituacao(contador.filtro)}
                />
              ))}
            </div>
            {simples ? (
              <p data-testid="notas-simples" className="text-[13px] text-muted-foreground">
                {simples}
              </p>
            ) : null}
          </section>
        ) : null}

        <div
          className={`${estilos.cartao} grid grid-cols-1 items-end gap-3 p-4 md:grid-cols-[1fr_1fr_2fr]`}
        >
          <CampoMes
            rotulo="Competência"
            idTeste="notas-competencia"
            valor={competencia}
            aoMudar={setCompetencia}
          />
          <CampoSelecao
            rotulo="Situação"
            idTeste="notas-situacao"
            valor={situacao}
            vazia="Todas"
            opcoes={opcoesDeSituacao}
            aoMudar={(escolha) => setSituacao(escolha as SituacaoNota | '')}
          />
          <CampoBusca
            rotulo="Cliente, contraparte ou número"
            testid="notas-busca"
            valor={busca}
            aoMudar={setBusca}
          />
        </div>

        {erro ? (
          <Aviso tipo="erro" testid="notas-erro">
            {erro}
          </Aviso>
        ) : null}
        {sucesso ? (
          <Aviso tipo="ok" testid="notas-sucesso">
            {sucesso}
          </Aviso>
        ) : null}
        {importacao ? (
          <div data-testid="notas-importacao" className={`${estilos.cartao} p-4 text-[13.5px]`}>
            <p data-testid="notas-importacao-resumo" className="font-semibold text-foreground">
              {resumoDaImportacao(importacao)}
            </p>
            {importacao.recusadas.map((recusada, indice) => (
              <p key={indice} data-testid="notas-recusada" className="mt-1 text-muted-foreground">
                <strong className="text-foreground">{recusada.arquivo}</strong>: {recusada.motivo}
              </p>
            ))}
          </div>
        ) : null}

        {pagina === null ? (
          <p data-testid="notas-carregando" className="text-[14px] text-muted-foreground">
            Carregando notas…
          </p>
        ) : pagina.linhas.length === 0 ? (
          <div data-testid="notas-vazia" className={`${estilos.cartao} p-6 text-center`}>
            <h2 className="text-[15px] font-bold text-foreground">Nenhuma nota neste filtro</h2>
            <p className="mt-1 text-[13.5px] text-muted-foreground">
              {conferencia
                ? 'Mude a situação para ver as notas conferidas ou a conferir.'
                : 'Importe os XML das notas ou mude os filtros.'}
            </p>
          </div>
        ) : (
          <div className="flex flex-col gap-2">
            <div className={`${estilos.cartao} overflow-x-auto`}>
              <table data-testid="notas-tabela" className="w-full text-left text-[13.5px]">
                <thead className="text-[12px] text-muted-foreground">
                  <tr>
                    <th className="px-3 py-2 font-semibold">Nota</th>
                    <th className="px-3 py-2 font-semibold">Cliente</th>
                    <th className="px-3 py-2 font-semibold">Contraparte</th>
                    <th className="px-3 py-2 font-semibold">Valor</th>
                    <th className="px-3 py-2 font-semibold">Situação</th>
                  </tr>
                </thead>
                <tbody>
                  {pagina.linhas.map((nota) => (
                    <LinhaDaNota key={nota.id} nota={nota} aoAbrir={() => abrirNota(nota.id)} />
                  ))}
                </tbody>
              </table>
            </div>
            {pagina.total > pagina.linhas.length ? (
              <p data-testid="notas-limite" className="text-[13px] text-muted-foreground">
                {`Mostrando ${pagina.linhas.length} de ${pagina.total}. Use os filtros para achar as demais.`}
              </p>
            ) : null}
          </div>
        )}
      </div>
    </>
  );
}
