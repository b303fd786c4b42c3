import { Info, Plus } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';

import { temAcesso } from '../acessos';
import { comandosObrigacoes, type Modelo, type ModeloEntrada } from '../api/obrigacoes';
import { Aviso } from '../kit/Aviso';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import type { Sessao } from '../tipos';
import { nomeDoRegime } from '../vocabulario';
import { FormularioModelo } from './FormularioModelo';
import { detalheDoModelo, modeloDaLinha, modeloEmBranco } from './modelos';

type Edicao = { id: number | null; inicial: ModeloEntrada } | null;

interface Props {
  usuario: Sessao;
  aoSessaoPerdida: () => void;
}

// The "Modelos de obrigação" tab: the models obligations are generated from, to switch on,
// switch off, edit and create.
export function Modelos({ usuario, aoSessaoPerdida }: Props) {
  const [podeGerirModelos] = useState(() => temAcesso(usuario, 'gerenciar_modelos'));
  const [modelos, setModelos] = useState<Modelo[] | null>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [edicao, setEdicao] = useState<Edicao>(null);
  const [trocando, setTrocando] = useState<number | null>(null);
  const sequencia = useSequencia();
  const sequenciaTroca = useSequencia();
  const recusar = useRecusa(aoSessaoPerdida, setErro, undefined, true);

  const ler = useCallback(() => {
    const vale = sequencia.nova();
    comandosObrigacoes.modelos().then(
      (lista) => {
        if (vale()) setModelos(Array.isArray(lista) ? lista : []);
      },
      (recusa) => {
        if (vale()) recusar(recusa);
      },
    );
  }, [sequencia, recusar]);

  useEffect(() => {
    ler();
  }, [ler]);

  async function ligarOuDesligar(modelo: Modelo) {
    const vale = sequenciaTroca.nova();
    setTrocando(modelo.id);
    try {
      await comandosObrigacoes.definirModeloAtivo(modelo.id, !modelo.ativo);
      if (!vale()) return;
      setErro(null);
      ler();
    } catch (recusa) {
      if (vale()) recusar(recusa);
    } finally {
      if (vale()) setTrocando(null);
    }
  }

  if (edicao) {
    return (
      <FormularioModelo
        id={edicao.id}
        inicial={edicao.inicial}
        aoCancelar={() => setEdicao(null)}
        aoSessaoPerdida={aoSessaoPerdida}
        aoSalvar={() => {
          setEdicao(null);
          ler();
        }}
      />
    );
  }

  return (
    <div data-testid="modelos" className="flex flex-col gap-4">
      <div className="flex flex-wrap items-start gap-3">
        <p className="flex min-w-[280px] flex-1 items-start gap-2 rounded-[10px] bg-info-soft px-3.5 py-2.5 text-[13.5px] leading-snug text-info">
          <Info aria-hidden="true" size={16} strokeWidth={2} className="mt-0.5 shrink-0" />
          <span>
            Os modelos que vêm prontos são sugestões. Confira os dias com a legislação atual e
            ajuste. ICMS e ISS vêm desligados porque o dia muda por estado e município.
          </span>
        </p>
        {podeGerirModelos ? (
          <button
            type="button"
            data-testid="modelos-novo"
            className={estilos.primario}
            onClick={() => setEdicao({ id: null, inicial: modeloEmBranco() })}
          >
            <Plus aria-hidden="true" size={16} strokeWidth={2} />
            Novo modelo
          </button>
        ) : null}
      </div>

      {erro ? (
        <Aviso tipo="erro" testid="modelos-erro">
          {erro}
        </Aviso>
      ) : null}

      {modelos === null ? (
        <p data-testid="modelos-carregando" className="text-[14px] text-muted-foreground">
          Carregando modelos…
        </p>
      ) : modelos.length === 0 ? (
        <p data-testid="modelos-vazio" className="text-[14px] text-muted-foreground">
          Nenhum modelo de obrigação.
        </p>
      ) : (
        <div className={`${estilos.cartao} overflow-hidden`}>
          <div className="overflow-x-auto">
            <table data-testid="modelos-tabela" className="w-full text-left text-[14px]">
              <thead className="bg-muted text-[12px] font-semibold tracking-wide text-muted-foreground uppercase">
                <tr>
                  <th className="px-4 py-2.5">Obrigação</th>
                  <th className="px-4 py-2.5">Prazo</th>
                  <th className="px-4 py-2.5">Regimes</th>
                  <th className="px-4 py-2.5">Situação</th>
                  {podeGerirModelos ? (
                    <th className="px-4 py-2.5">
                      <span className="sr-only">Ações</span>
                    </th>
                  ) : null}
                </tr>
              </thead>
              <tbody className="divide-y divide-border">
                {modelos.map((modelo) => {
                  const acao = modelo.ativo ? 'Desligar' : 'Ligar';
                  return (
                    <tr
                      key={modelo.id}
                      data-testid={`modelo-linha-${modelo.id}`}
                      className={modelo.ativo ? '' : 'bg-muted/40'}
                    >
                      <td className="px-4 py-2.5">
                        <span className="block font-semibold text-foreground">{modelo.nome}</span>
                        <span className="block text-[12.5px] text-muted-foreground">
                          {detalheDoModelo(modelo)}
                        </span>
                      </td>
                      <td className="px-4 py-2.5">
                        <span className="block">{modelo.descricao_regra}</span>
                        {modelo.base_legal ? (
                          <span className="block text-[12.5px] text-muted-foreground">
                            {modelo.base_legal}
                          </span>
                        ) : null}
                      </td>
                      <td className="px-4 py-2.5">
                        <span className="block">
                          {(modelo.regimes ?? []).map(nomeDoRegime).join(', ')}
                        </span>
                        {modelo.ufs && modelo.ufs.length > 0 ? (
                          <span className="block font-bold text-primary">
                            Só {modelo.ufs.join(', ')}
                          </span>
                        ) : null}
                      </td>
                      <td className="px-4 py-2.5">
                        {modelo.ativo ? (
                          <Marcador tom="ok">Ligado</Marcador>
                        ) : (
                          <Marcador tom="neutro">Desligado</Marcador>
                        )}
                      </td>
                      {podeGerirModelos ? (
                        <td className="px-4 py-2.5">
                          <div className="flex justify-end gap-1.5">
                            <button
                              type="button"
                              aria-label={`Editar ${modelo.nome}`}
                              data-testid={`modelo-editar-${modelo.id}`}
                              className={estilos.secundarioPequeno}
                              onClick={() =>
                                setEdicao({ id: modelo.id, inicial: modeloDaLinha(modelo) })
                              }
                            >
                              Editar
                            </button>
                            <button
                              type="button"
                              aria-label={`${acao} ${modelo.nome}`}
                              data-testid={`modelo-ligar-${modelo.id}`}
                              className={`${estilos.secundarioPequeno} disabled:cursor-not-allowed disabled:opacity-50`}
                              disabled={trocando !== null}
                              onClick={() => ligarOuDesligar(modelo)}
                            >
                              {trocando === modelo.id
                                ? modelo.ativo
                                  ? 'Desligando…'
                                  : 'Ligando…'
                                : acao}
                            </button>
                          </div>
                        </td>
                      ) : null}
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </div>
      )}
    </div>
  );
}
