import { Plus } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';

import { recursosLiberados, temAcesso } from '../acessos';
import {
  comandosCaptura,
  type ClienteCaptura,
  type ResumoCapturado,
} from '../api/captura';
import { formatarData, formatarDinheiro } from '../formatos';
import { Aviso, type TipoAviso } from '../kit/Aviso';
import { Marcador } from '../kit/Marcador';
import { estilos } from '../kit/estilos';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import type { Sessao } from '../tipos';
import { DialogoCertificado } from './DialogoCertificado';
import { minutosDeEspera, relatoDaCaptura, seloDeValidade } from './textos';

interface Props {
  usuario: Sessao;
  // Asks the notes view to reload its list and counters.
  aoImportar: () => void;
  aoSessaoPerdida: () => void;
}

interface Mensagem {
  tom: TipoAviso;
  texto: string;
}

// The dialog: closed, or open with a preset client (a number) or free choice (null).
type EstadoDialogo = { aberto: false } | { aberto: true; clienteId: number | null };

// The A1 certificates and NF-e capture panel of the notes view: one row per client with a
// certificate, its capture state and actions, and the notes that came only as a summary. It is
// not shown at all while the release switch of the capture is off.
export function PainelCaptura(props: Props) {
  if (!recursosLiberados.capturaNaReceita) return null;
  return <Painel {...props} />;
}

function Painel({ usuario, aoImportar, aoSessaoPerdida }: Props) {
  const [aberto, setAberto] = useState(false);
  const [linhas, setLinhas] = useState<ClienteCaptura[]>([]);
  const [resumos, setResumos] = useState<ResumoCapturado[]>([]);
  const [dialogo, setDialogo] = useState<EstadoDialogo>({ aberto: false });
  const [buscando, setBuscando] = useState<number | null>(null);
  const [mensagem, setMensagem] = useState<Mensagem | null>(null);
  const sequencia = useSequencia();
  const recusar = useRecusa(
    aoSessaoPerdida,
    (texto) => setMensagem({ tom: 'erro', texto }),
    undefined,
    true,
  );

  const podeCapturar = temAcesso(usuario, 'capturar_notas');
  const podeGerenciar = temAcesso(usuario, 'gerenciar_certificados');

  const carregar = useCallback(() => {
    const vale = sequencia.nova();
    comandosCaptura.listar().then(
      (lista) => vale() && setLinhas(lista),
      (recusa) => vale() && recusar(recusa),
    );
    comandosCaptura.resumos().then(
      (lista) => vale() && setResumos(lista),
      () => undefined,
    );
  }, [sequencia, recusar]);

  useEffect(carregar, [carregar]);

  const comCertificado = linhas.filter((linha) => linha.titular !== null);

  async function buscar(linha: ClienteCaptura) {
    setBuscando(linha.cliente_id);
    setMensagem({ tom: 'info', texto: `Buscando as notas de ${linha.cliente} na Receita…` });
    try {
      const r = await comandosCaptura.executar(linha.cliente_id);
      const relato = relatoDaCaptura(r);
      setMensagem({ tom: relato.tom, texto: `${linha.cliente}: ${relato.texto}` });
      if (r.notas_importadas > 0) aoImportar();
    } catch (recusa) {
      recusar(recusa);
    } finally {
      setBuscando(null);
      carregar();
    }
  }

  async function remover(linha: ClienteCaptura) {
    try {
      await comandosCaptura.removerCertificado(linha.cliente_id);
      setMensagem({ tom: 'ok', texto: `Certificado de ${linha.cliente} removido deste computador.` });
      carregar();
    } catch (recusa) {
      recusar(recusa);
    }
  }

  const n = comCertificado.length;
  return (
    <section className={`${estilos.cartao} p-4`} data-testid="painel-captura">
      <button
        type="button"
        className="w-full text-left text-[14px] font-semibold text-foreground"
        aria-expanded={aberto}
        onClick={() => setAberto((atual) => !atual)}
      >
        Captura automática com certificado A1 ({n} {n === 1 ? 'cliente' : 'clientes'})
      </button>
      {aberto ? (
        <div className="mt-3 space-y-3">
          <p className="text-[13.5px] text-muted-foreground">
            Com o certificado A1 do cliente, o programa busca na Receita as notas emitidas contra o
            CNPJ dele (NF-e dos últimos 90 dias) e guarda no cofre. A Receita exige 1 hora de espera
            depois de cada busca completa. <strong>Atenção:</strong> se o cliente já usa outro
            sistema que baixa as notas dele na Receita, não ligue a captura aqui: dois sistemas
            consultando o mesmo CNPJ fazem a Receita bloquear as consultas.
          </p>
          {mensagem ? (
            <Aviso tipo={mensagem.tom} testid="mensagem-captura">
              {mensagem.texto}
            </Aviso>
          ) : null}
          {n === 0 ? (
            <p className="text-[13.5px] text-muted-foreground">
              Nenhum cliente com certificado cadastrado.
            </p>
          ) : (
            <table className="w-full text-left text-[13.5px]">
              <thead>
                <tr>
                  <th>Cliente</th>
                  <th>Certificado</th>
                  <th>Última busca</th>
                  <th>Ações</th>
                </tr>
              </thead>
              <tbody>
                {comCertificado.map((linha) => (
                  <LinhaCliente
                    key={linha.cliente_id}
                    linha={linha}
                    podeCapturar={podeCapturar}
                    podeGerenciar={podeGerenciar}
                    buscando={buscando}
                    aoBuscar={() => void buscar(linha)}
                    aoTrocar={() => setDialogo({ aberto: true, clienteId: linha.cliente_id })}
                    aoRemover={() => void remover(linha)}
                  />
                ))}
              </tbody>
            </table>
          )}
          {podeGerenciar ? (
            <button
              type="button"
              className={estilos.secundario}
              onClick={() => setDialogo({ aberto: true, clienteId: null })}
            >
              <Plus aria-hidden="true" className="size-4" />
              Cadastrar certificado de um cliente
            </button>
          ) : (
            <p className="text-[13px] text-muted-foreground">
              Só o coordenador e o sócio cadastram, trocam ou removem certificados.
            </p>
          )}
          {resumos.length > 0 ? (
            <div data-testid="resumos-captura">
              <h3 className="text-[14px] font-semibold">Notas só com o resumo ({resumos.length})</h3>
              <p className="text-[13px] text-muted-foreground">
                A Receita só libera o XML completo depois que o destinatário registra a "ciência da
                operação". O programa ainda não faz esse registro: peça ao cliente o XML ou a ciência
                no sistema dele. Quando a nota completa chegar, ela sai desta lista.
              </p>
              <ul className="mt-2 space-y-1 text-[13px]">
                {resumos.map((resumo) => (
                  <li key={resumo.chave}>
                    <span>
                      {resumo.cliente} · de {resumo.emitente_nome} ·{' '}
                      {formatarData(resumo.emitida_em)} · {formatarDinheiro(resumo.valor)}
                      {resumo.situacao === 3 ? ' · cancelada' : ''}
                    </span>{' '}
                    <span className="text-muted-foreground">chave {resumo.chave}</span>
                  </li>
                ))}
              </ul>
            </div>
          ) : null}
        </div>
      ) : null}
      {dialogo.aberto ? (
        <DialogoCertificado
          clientes={linhas}
          clientePreso={dialogo.clienteId}
          aoFechar={() => setDialogo({ aberto: false })}
          aoGuardar={() => {
            setDialogo({ aberto: false });
            setMensagem({ tom: 'ok', texto: 'Certificado conferido e guardado.' });
            carregar();
          }}
          aoSessaoPerdida={aoSessaoPerdida}
        />
      ) : null}
    </section>
  );
}

interface PropsLinha {
  linha: ClienteCaptura;
  podeCapturar: boolean;
  podeGerenciar: boolean;
  buscando: number | null;
  aoBuscar: () => void;
  aoTrocar: () => void;
  aoRemover: () => void;
}

function LinhaCliente(props: PropsLinha) {
  const { linha, podeCapturar, podeGerenciar, buscando, aoBuscar, aoTrocar, aoRemover } = props;
  const selo = seloDeValidade(linha);
  const minutos = minutosDeEspera(linha.espera_segundos);
  const rotulo =
    buscando === linha.cliente_id
      ? 'Buscando…'
      : minutos > 0
        ? `Aguarde ${minutos} min`
        : 'Buscar notas';
  return (
    <tr data-testid={`captura-cliente-${linha.cliente_id}`}>
      <td>
        <div>{linha.cliente}</div>
        <div className="text-[12px] text-muted-foreground">{linha.titular}</div>
      </td>
      <td>{selo ? <Marcador tom={selo.tom}>{selo.texto}</Marcador> : null}</td>
      <td>
        {linha.ultima_em ? (
          <>
            <div>
              {formatarData(linha.ultima_em)} · {linha.ultimo_cstat} {linha.ultimo_motivo}
            </div>
            <div className="text-[12px] text-muted-foreground">
              {linha.notas_importadas} nota(s) capturada(s) no total
              {linha.resumos_pendentes > 0
                ? ` · ${linha.resumos_pendentes} só com o resumo`
                : ''}
            </div>
          </>
        ) : (
          'ainda não buscou'
        )}
      </td>
      <td className="space-x-2">
        {podeCapturar ? (
          <button
            type="button"
            className={estilos.secundarioPequeno}
            aria-label={`Buscar notas de ${linha.cliente}`}
            disabled={buscando !== null || minutos > 0 || linha.validade === 'vencido'}
            onClick={aoBuscar}
          >
            {rotulo}
          </button>
        ) : null}
        {podeGerenciar ? (
          <>
            <button type="button" className={estilos.secundarioPequeno} onClick={aoTrocar}>
              Trocar
            </button>
            <button
              type="button"
              className={estilos.secundarioPequeno}
              aria-label={`Remover certificado de ${linha.cliente}`}
              onClick={aoRemover}
            >
              Remover
            </button>
          </>
        ) : null}
      </td>
    </tr>
  );
}
