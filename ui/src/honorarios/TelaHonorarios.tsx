import { Plus } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';

import { temAcesso } from '../acessos';
import {
  comandosHonorarios,
  type Cobranca,
  type Contrato,
  type FiltroSituacao,
  type ListaContratos,
  type PainelHonorarios,
} from '../api/honorarios';
import { useBuscaAdiada } from '../busca';
import { formatarData, formatarDinheiro } from '../formatos';
import { Abas } from '../kit/Abas';
import { Aviso } from '../kit/Aviso';
import { AvisoDeLimite } from '../kit/AvisoDeLimite';
import { CampoBusca } from '../kit/CampoBusca';
import { CampoMes } from '../kit/CampoData';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CartaoContador } from '../kit/CartaoContador';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useRecusa } from '../recusa';
import { useSequencia } from '../sequencia';
import type { Sessao } from '../tipos';
import { comMilhar, limitesDeLista, mesEAno } from '../vocabulario';
import { AbaPix } from './AbaPix';
import { DialogoCancelar, DialogoCobrar, DialogoReceber } from './DialogosCobranca';
import { DialogoContrato, DialogoReajuste } from './DialogosContrato';
import { etapas, nomeDaForma, textoPercentual } from './honorarios';

type Aba = 'cobrancas' | 'contratos' | 'pix';

const abas: readonly { aba: Aba; nome: string }[] = [
  { aba: 'cobrancas', nome: 'Cobranças' },
  { aba: 'contratos', nome: 'Contratos' },
  { aba: 'pix', nome: 'PIX' },
];

const filtrosDeSituacao: readonly { valor: string; nome: string }[] = [
  { valor: 'aberta', nome: 'Em aberto' },
  { valor: 'vencida', nome: 'Só as vencidas' },
  { valor: 'paga', nome: 'Recebidas' },
  { valor: 'cancelada', nome: 'Canceladas' },
  { valor: 'todas', nome: 'Todas' },
];

// O diálogo aberto, com a linha da lista de onde saiu.
type Aberto =
  | { tipo: 'cobrar' | 'receber' | 'cancelar'; cobranca: Cobranca }
  | { tipo: 'contrato'; contrato: Contrato | null }
  | { tipo: 'reajuste'; contrato: Contrato }
  | null;

interface Props {
  usuario: Sessao;
  nomeEscritorio: string;
  aoSessaoPerdida: () => void;
}

function SituacaoDaCobranca({ cobranca }: { cobranca: Cobranca }) {
  let marcador;
  if (cobranca.etapa) {
    const etapa = etapas[cobranca.etapa];
    marcador = <Marcador tom={etapa.tom}>{etapa.rotulo}</Marcador>;
  } else if (cobranca.situacao === 'paga') {
    const forma = cobranca.forma ? ` · ${nomeDaForma(cobranca.forma)}` : '';
    marcador = (
      <Marcador tom="ok">{`Recebida em ${formatarData(cobranca.pago_em ?? '')}${forma}`}</Marcador>
    );
  } else {
    marcador = <Marcador tom="neutro">Cancelada</Marcador>;
  }
  return (
    <div className="flex flex-col items-start gap-1">
      {marcador}
      {cobranca.situacao === 'aberta' && cobranca.contatos > 0 && cobranca.ultimo_contato_em ? (
        <span className="text-[12px] text-muted-foreground">
          {`cobrado ${cobranca.contatos}× · última em ${formatarData(cobranca.ultimo_contato_em)}`}
        </span>
      ) : null}
      {cobranca.situacao === 'cancelada' && cobranca.observacao ? (
        <span className="text-[12px] text-muted-foreground">{cobranca.observacao}</span>
      ) : null}
    </div>
  );
}

// Tela "Honorários": o resumo do que o escritório tem a receber e as abas de cobranças,
// contratos e PIX.
export function TelaHonorarios({ usuario, nomeEscritorio, aoSessaoPerdida }: Props) {
  const gerente = temAcesso(usuario, 'gerenciar_honorarios');
  const [aba, setAba] = useState<Aba>('cobrancas');
  const [painel, setPainel] = useState<PainelHonorarios | null>(null);
  const [cobrancas, setCobrancas] = useState<Cobranca[] | null>(null);
  const [lista, setLista] = useState<ListaContratos | null>(null);
  const [situacao, setSituacao] = useState('aberta');
  const [competencia, setCompetencia] = useState('');
  const [busca, setBusca] = useState('');
  const [buscaAtrasada, setBuscaAtrasada] = useState('');
  const [aberto, setAberto] = useState<Aberto>(null);
  const [erro, setErro] = useState<string | null>(null);
  const [sucesso, setSucesso] = useState<string | null>(null);
  const [vez, setVez] = useState(0);
  const sequencia = useSequencia();

  const mostrarErro = useCallback((texto: string) => {
    setSucesso(null);
    setErro(texto);
  }, []);
  const recusar = useRecusa(aoSessaoPerdida, mostrarErro);

  useBuscaAdiada(busca, setBuscaAtrasada);

  useEffect(() => {
    if (!gerente) return;
    const vale = sequencia.nova();
    const filtro = situacao === 'todas' ? null : (situacao as FiltroSituacao);
    comandosHonorarios
      .painel()
      .then((resumo) => {
        if (!vale()) return;
        setPainel(resumo);
        return Promise.all([
          comandosHonorarios.cobrancas(filtro, competencia || null),
          comandosHonorarios.contratos(buscaAtrasada),
        ]).then(([lidas, contratos]) => {
          if (!vale()) return;
          setCobrancas(Array.isArray(lidas) ? lidas : []);
          setLista(contratos);
        });
      })
      .catch((recusa) => {
        if (vale()) recusar(recusa);
      });
  }, [gerente, situacao, competencia, buscaAtrasada, vez, sequencia, recusar]);

  const recarregar = useCallback(() => setVez((atual) => atual + 1), []);

  function concluir(texto: string) {
    setAberto(null);
    setErro(null);
    setSucesso(texto);
    recarregar();
  }

  async function agirNaLinha(acao: () => Promise<unknown>, texto: string) {
    try {
      await acao();
      concluir(texto);
    } catch (recusa) {
      recusar(recusa);
    }
  }

  async function gerar() {
    const mes = competencia || (painel?.hoje ?? '').slice(0, 7);
    try {
      const gerado = await comandosHonorarios.gerar(mes);
      concluir(
        `Cobranças de ${mesEAno(mes)}: ${gerado.criadas} geradas, ${gerado.ja_existiam} já existiam.`,
      );
    } catch (recusa) {
      recusar(recusa);
    }
  }

  if (!gerente) {
    return (
      <div data-testid="tela-honorarios" className="flex flex-col gap-4">
        <h1 className="font-titulo text-[24px] font-bold text-foreground">Honorários</h1>
        <Aviso tipo="info" testid="honorarios-sem-acesso">
          Só o coordenador e o sócio veem os honorários do escritório.
        </Aviso>
      </div>
    );
  }

  const hoje = painel?.hoje ?? '';
  const resumo = painel?.resumo;

  return (
    <div data-testid="tela-honorarios" className="flex flex-col gap-5">
      <header>
        <h1 className="font-titulo text-[24px] font-bold text-foreground">Honorários</h1>
        <p className="mt-1 text-[14px] text-muted-foreground">
          O que o escritório tem a receber dos clientes: contrato de cada um, cobrança do mês, quem
          está atrasado e a mensagem pronta com o PIX.
        </p>
      </header>
      {erro ? (
        <Aviso tipo="erro" testid="honorarios-erro">
          {erro}
        </Aviso>
      ) : sucesso ? (
        <Aviso tipo="ok" testid="honorarios-sucesso">
          {sucesso}
        </Aviso>
      ) : null}
      {painel && !painel.pix_configurado ? (
        <Aviso tipo="info" testid="honorarios-sem-pix">
          Cadastre a chave PIX do escritório na aba "PIX" para as cobranças saírem com o PIX copia e
          cola.
        </Aviso>
      ) : null}
      {resumo ? (
        <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
          <CartaoContador
            idTeste="contador-a-receber"
            rotulo="A receber"
            valor={formatarDinheiro(resumo.a_receber)}
            linha={`${resumo.contratos_ativos} contratos · ${formatarDinheiro(
              resumo.mensalidade_total,
            )} por mês`}
          />
          <CartaoContador
            idTeste="contador-vencido"
            rotulo="Vencido"
            valor={formatarDinheiro(resumo.vencido)}
            cor={resumo.vencido > 0 ? 'text-destructive' : undefined}
            linha={`${resumo.cobrancas_vencidas} cobranças atrasadas`}
          />
          <CartaoContador
            idTeste="contador-recebido"
            rotulo="Recebido neste mês"
            valor={formatarDinheiro(resumo.recebido_no_mes)}
          />
          <CartaoContador
            idTeste="contador-inadimplentes"
            rotulo="Clientes inadimplentes"
            valor={String(resumo.inadimplentes)}
            cor={resumo.inadimplentes > 0 ? 'text-destructive' : undefined}
            linha="mais de 30 dias de atraso"
          />
        </div>
      ) : null}

      <Abas
        rotulo="Honorários"
        abas={abas}
        atual={aba}
        aoEscolher={setAba}
        prefixoTestid="honorarios-aba"
      />

      {aba === 'cobrancas' ? (
        <section role="tabpanel" data-testid="aba-cobrancas" className="flex flex-col gap-4">
          <div className={`${estilos.cartao} flex flex-wrap items-end gap-3 p-4`}>
            <CampoSelecao
              rotulo="Mostrar"
              idTeste="cobrancas-situacao"
              valor={situacao}
              opcoes={filtrosDeSituacao}
              aoMudar={setSituacao}
              className="w-[200px]"
            />
            <CampoMes
              rotulo="Mês do serviço"
              className="w-[200px]"
              idTeste="cobrancas-mes"
              valor={competencia}
              aoMudar={setCompetencia}
            />
            {painel ? (
              <button
                type="button"
                data-testid="cobrancas-gerar"
                className={estilos.secundario}
                onClick={() => void gerar()}
              >
                Gerar cobranças do mês
              </button>
            ) : null}
          </div>
          {cobrancas === null ? (
            <p data-testid="cobrancas-carregando" className="text-[14px] text-muted-foreground">
              Carregando cobranças…
            </p>
          ) : cobrancas.length === 0 ? (
            <p data-testid="cobrancas-vazia" className="text-[14px] text-muted-foreground">
              Nenhuma cobrança neste filtro.
            </p>
          ) : (
            <div>
              <AvisoDeLimite
                quantidade={cobrancas.length}
                limite={limitesDeLista.cobrancas}
                dica="Escolha um mês ou uma situação para ver as demais cobranças."
              />
              <table data-testid="cobrancas-tabela" className="w-full text-left text-[14px]">
                <thead className="text-[12.5px] text-muted-foreground">
                  <tr>
                    <th className="py-2 font-semibold">Cliente</th>
                    <th className="py-2 font-semibold">Vencimento</th>
                    <th className="py-2 text-right font-semibold">Valor</th>
                    <th className="py-2 pl-4 font-semibold">Situação</th>
                    <th className="py-2 font-semibold">Ações</th>
                  </tr>
                </thead>
                <tbody>
                  {cobrancas.map((cobranca) => (
                    <tr
                      key={cobranca.id}
                      data-testid={`cobranca-${cobranca.id}`}
                      className="border-t border-border align-top"
                    >
                      <td className="py-2.5">
                        <span className="font-bold">{cobranca.cliente}</span>
                        <span className="block text-[12.5px] text-muted-foreground">
                          Honorários de {mesEAno(cobranca.competencia)}
                        </span>
                      </td>
                      <td className="py-2.5">
                        {formatarData(cobranca.vencimento)}
                        {cobranca.encargos.dias_atraso > 0 ? (
                          <span className="block font-bold whitespace-nowrap text-destructive">
                            {cobranca.encargos.dias_atraso} dias de atraso
                          </span>
                        ) : null}
                      </td>
                      <td className="py-2.5 text-right">
                        <span className="whitespace-nowrap">
                          {formatarDinheiro(
                            cobranca.situacao === 'paga'
                              ? (cobranca.valor_pago ?? cobranca.valor)
                              : cobranca.valor,
                          )}
                        </span>
                        {cobranca.total_hoje > cobranca.valor ? (
                          <span
                            data-testid="cobranca-hoje"
                            className="block text-[12.5px] text-muted-foreground"
                          >
                            hoje{' '}
                            <span className="whitespace-nowrap">
                              {formatarDinheiro(cobranca.total_hoje)}
                            </span>
                          </span>
                        ) : null}
                      </td>
                      <td className="py-2.5 pl-4">
                        <SituacaoDaCobranca cobranca={cobranca} />
                      </td>
                      <td className="py-2.5">
                        <div className="flex flex-wrap gap-2">
                          {cobranca.situacao === 'aberta' ? (
                            <>
                              <button
                                type="button"
                                className={estilos.secundarioPequeno}
                                onClick={() => setAberto({ tipo: 'cobrar', cobranca })}
                              >
                                Cobrar
                              </button>
                              <button
                                type="button"
                                className={`${estilos.primario} h-8 px-3 text-[13px]`}
                                onClick={() => setAberto({ tipo: 'receber', cobranca })}
                              >
                                Receber
                              </button>
                              <button
                                type="button"
                                aria-label={`Cancelar cobrança de ${cobranca.cliente}`}
                                className={`${estilos.link} text-[13px]`}
                                onClick={() => setAberto({ tipo: 'cancelar', cobranca })}
                              >
                                Cancelar
                              </button>
                            </>
                          ) : cobranca.situacao === 'paga' ? (
                            <button
                              type="button"
                              className={estilos.secundarioPequeno}
                              onClick={() =>
                                void agirNaLinha(
                                  () => comandosHonorarios.reabrir(cobranca.id),
                                  'Baixa desfeita: a cobrança voltou para "em aberto".',
                                )
                              }
                            >
                              Desfazer baixa
                            </button>
                          ) : null}
                        </div>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </section>
      ) : null}

      {aba === 'contratos' ? (
        <section role="tabpanel" data-testid="aba-contratos" className="flex flex-col gap-4">
          {lista ? (
            <>
              <div className="flex flex-wrap items-center justify-between gap-3">
                <p data-testid="contratos-sem-contrato" className="text-[14px] text-foreground">
                  {lista.sem_contrato_total === 0
                    ? 'Todos os clientes ativos têm contrato de honorários.'
                    : `${comMilhar(lista.sem_contrato_total)} cliente(s) ativo(s) ainda sem contrato de honorários.`}
                </p>
                <button
                  type="button"
                  data-testid="contratos-novo"
                  className={estilos.primario}
                  disabled={lista.sem_contrato.length === 0}
                  onClick={() => setAberto({ tipo: 'contrato', contrato: null })}
                >
                  <Plus aria-hidden="true" size={16} strokeWidth={2.25} />
                  Novo contrato
                </button>
              </div>
              <CampoBusca
                rotulo="Buscar contrato pelo nome do cliente"
                testid="contratos-busca"
                valor={busca}
                aoMudar={setBusca}
              />
              <AvisoDeLimite
                quantidade={lista.contratos.length}
                limite={limitesDeLista.contratos}
                dica="Use a busca pelo nome do cliente para achar os demais contratos."
              />
              {lista.contratos.length === 0 ? (
                <p data-testid="contratos-vazia" className="text-[14px] text-muted-foreground">
                  {buscaAtrasada.trim() === ''
                    ? 'Nenhum contrato de honorários ainda.'
                    : 'Nenhum contrato para esta busca.'}
                </p>
              ) : (
                <table data-testid="contratos-tabela" className="w-full text-left text-[14px]">
                  <thead className="text-[12.5px] text-muted-foreground">
                    <tr>
                      <th className="py-2 font-semibold">Cliente</th>
                      <th className="py-2 text-right font-semibold">Valor mensal</th>
                      <th className="py-2 pl-4 font-semibold">Vencimento</th>
                      <th className="py-2 font-semibold">Atraso</th>
                      <th className="py-2 font-semibold">Ações</th>
                    </tr>
                  </thead>
                  <tbody>
                    {lista.contratos.map((contrato) => (
                      <tr
                        key={contrato.id}
                        data-testid={`contrato-${contrato.id}`}
                        className={`border-t border-border align-top ${contrato.ativo ? '' : 'opacity-55'}`}
                      >
                        <td className="py-2.5">
                          <span className="font-bold">{contrato.cliente}</span>
                          <span className="block text-[12.5px] text-muted-foreground">
                            {contrato.ativo
                              ? `desde ${mesEAno(contrato.inicio)}`
                              : 'Contrato encerrado'}
                            {contrato.ultimo_reajuste_em
                              ? ` · reajustado em ${formatarData(contrato.ultimo_reajuste_em)}`
                              : ''}
                          </span>
                        </td>
                        <td className="py-2.5 text-right whitespace-nowrap">
                          {formatarDinheiro(contrato.valor_mensal)}
                        </td>
                        <td className="py-2.5 pl-4">
                          {`dia ${contrato.dia_vencimento} ${
                            contrato.vence_mes_seguinte ? 'do mês seguinte' : 'do próprio mês'
                          }`}
                        </td>
                        <td className="py-2.5">
                          {contrato.multa_ppm === 0 && contrato.juros_mes_ppm === 0
                            ? 'sem multa nem juros'
                            : `multa ${textoPercentual(contrato.multa_ppm)} · juros ${textoPercentual(
                                contrato.juros_mes_ppm,
                              )} ao mês`}
                        </td>
                        <td className="py-2.5">
                          <div className="flex flex-wrap items-center gap-2">
                            {contrato.ativo ? (
                              <>
                                <button
                                  type="button"
                                  className={estilos.secundarioPequeno}
                                  onClick={() => setAberto({ tipo: 'contrato', contrato })}
                                >
                                  Alterar
                                </button>
                                <button
                                  type="button"
                                  className={estilos.secundarioPequeno}
                                  onClick={() => setAberto({ tipo: 'reajuste', contrato })}
                                >
                                  Reajustar
                                </button>
                              </>
                            ) : null}
                            <button
                              type="button"
                              className={`${estilos.link} text-[13px]`}
                              onClick={() =>
                                void agirNaLinha(
                                  () =>
                                    comandosHonorarios.contratoAtivo(contrato.id, !contrato.ativo),
                                  contrato.ativo
                                    ? 'Contrato encerrado: não gera mais cobranças.'
                                    : 'Contrato reativado.',
                                )
                              }
                            >
                              {contrato.ativo ? 'Encerrar' : 'Reativar'}
                            </button>
                          </div>
                        </td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              )}
            </>
          ) : null}
        </section>
      ) : null}

      {aba === 'pix' ? (
        <section role="tabpanel">
          <AbaPix
            socio={usuario.perfil === 'dono'}
            aoRecusar={recusar}
            aoSalvar={recarregar}
            aoSessaoPerdida={aoSessaoPerdida}
          />
        </section>
      ) : null}

      {aberto?.tipo === 'cobrar' ? (
        <DialogoCobrar
          cobranca={aberto.cobranca}
          nomeEscritorio={nomeEscritorio}
          aoFechar={() => setAberto(null)}
          aoConcluir={concluir}
          aoSessaoPerdida={aoSessaoPerdida}
        />
      ) : null}
      {aberto?.tipo === 'receber' ? (
        <DialogoReceber
          cobranca={aberto.cobranca}
          hoje={hoje}
          aoFechar={() => setAberto(null)}
          aoConcluir={concluir}
          aoSessaoPerdida={aoSessaoPerdida}
        />
      ) : null}
      {aberto?.tipo === 'cancelar' ? (
        <DialogoCancelar
          cobranca={aberto.cobranca}
          aoFechar={() => setAberto(null)}
          aoConcluir={concluir}
          aoSessaoPerdida={aoSessaoPerdida}
        />
      ) : null}
      {aberto?.tipo === 'contrato' ? (
        <DialogoContrato
          contrato={aberto.contrato}
          semContrato={lista?.sem_contrato ?? []}
          hoje={hoje}
          aoFechar={() => setAberto(null)}
          aoConcluir={concluir}
          aoSessaoPerdida={aoSessaoPerdida}
        />
      ) : null}
      {aberto?.tipo === 'reajuste' ? (
        <DialogoReajuste
          contrato={aberto.contrato}
          aoFechar={() => setAberto(null)}
          aoConcluir={concluir}
          aoSessaoPerdida={aoSessaoPerdida}
        />
      ) : null}
    </div>
  );
}
