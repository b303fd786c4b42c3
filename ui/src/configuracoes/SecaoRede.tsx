import { Link2, Monitor, Network, Server, Unplug, Wifi, WifiOff } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';

import { comandosGestao } from '../api/gestao';
import {
  comandosRede,
  type FirewallSituacao,
  type ServidorEncontrado,
  type SituacaoRede,
} from '../api/rede';
import { useEnvio } from '../envio';
import { Aviso } from '../kit/Aviso';
import { CampoTexto } from '../kit/CampoTexto';
import { estilos } from '../kit/estilos';
import { useSessaoPerdida } from '../recusa';
import { useSequencia } from '../sequencia';
import { TEXTOS_SISTEMA } from '../sistema';
import { somenteCodigo } from './backup';
import { estacaoLigada, tempoDoCodigo, tempoRelativo } from './rede';

// How often the status is read again while this computer is a server or a station.
export const INTERVALO_REDE_MS = 5000;
// How long after pairing the interface reloads, for a sign-in with a user from the server.
export const ESPERA_RECARREGAR_MS = 3000;

interface Props {
  aoSessaoPerdida: () => void;
  // Reloads the whole interface (after pairing).
  recarregar?: () => void;
}

const cartao = 'flex flex-col gap-3 rounded-[12px] border border-border p-4';

// "Rede do escritório" of the settings, for coordinators and the partner: becoming the office
// server, pairing this computer as a station, the stations or the link to the server, the
// firewall, and working alone again.
export function SecaoRede({ aoSessaoPerdida, recarregar = () => window.location.reload() }: Props) {
  const [mostrar, setMostrar] = useState(false);
  const [situacao, setSituacao] = useState<SituacaoRede | null>(null);
  const [agora, setAgora] = useState(() => Date.now());
  const [sucesso, setSucesso] = useState<string | null>(null);
  const [porta, setPorta] = useState('47800');
  const [endereco, setEndereco] = useState('');
  const [codigo, setCodigo] = useState('');
  const [removendo, setRemovendo] = useState<string | null>(null);
  const [achados, setAchados] = useState<ServidorEncontrado[] | null>(null);
  const [procurando, setProcurando] = useState(false);
  const [firewall, setFirewall] = useState<FirewallSituacao | null>(null);
  const { ocupado, erro, mostrarErro, recusar, enviar } = useEnvio(aoSessaoPerdida);
  const perderSessao = useSessaoPerdida(aoSessaoPerdida);
  const sequencia = useSequencia();
  const papel = situacao?.papel;

  useEffect(() => {
    let vale = true;
    void (async () => {
      try {
        const sessao = await comandosGestao.situacao();
        if (!vale || !sessao || (sessao.perfil !== 'gerente' && sessao.perfil !== 'dono')) return;
        const lida = await comandosRede.situacao();
        if (!vale) return;
        setSituacao(lida);
        setAgora(Date.now());
        setMostrar(true);
      } catch (recusa) {
        if (vale) perderSessao(recusa);
      }
    })();
    return () => {
      vale = false;
    };
    // Read once, when the settings screen opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // While a server or a station: the status again every 5 seconds (a failed read keeps it).
  useEffect(() => {
    if (papel !== 'servidor' && papel !== 'caixa') return;
    const relogio = window.setInterval(() => {
      comandosRede.situacao().then(
        (nova) => {
          setSituacao(nova);
          setAgora(Date.now());
        },
        () => undefined,
      );
    }, INTERVALO_REDE_MS);
    return () => window.clearInterval(relogio);
  }, [papel]);

  // Each time this computer becomes the server: the firewall, once.
  useEffect(() => {
    if (papel !== 'servidor') return;
    let vale = true;
    comandosRede.firewall().then(
      (estado) => {
        if (vale) setFirewall(estado);
      },
      () => undefined,
    );
    return () => {
      vale = false;
    };
  }, [papel]);

  if (!mostrar || !situacao) return null;

  function agir(acao: () => Promise<SituacaoRede>, texto: ((s: SituacaoRede) => string) | null) {
    if (ocupado) return Promise.resolve(false);
    setSucesso(null);
    const vale = sequencia.nova();
    return enviar(async () => {
      const nova = await acao();
      if (!vale()) return;
      setSituacao(nova);
      setAgora(Date.now());
      if (texto) setSucesso(texto(nova));
    });
  }

  function parear(evento: FormEvent) {
    evento.preventDefault();
    if (codigo.length !== 6 || endereco.trim() === '') return;
    void agir(
      () => comandosRede.parear(endereco, codigo),
      () =>
        'Estação pareada com o servidor. O programa vai recarregar: entre com um usuário do servidor.',
    ).then((feito) => {
      if (!feito) return;
      setCodigo('');
      window.setTimeout(recarregar, ESPERA_RECARREGAR_MS);
    });
  }

  async function procurar() {
    if (procurando) return;
    setProcurando(true);
    mostrarErro(null);
    setSucesso(null);
    try {
      setAchados(await comandosRede.procurar());
    } catch (recusa) {
      recusar(recusa);
    } finally {
      setProcurando(false);
    }
  }

  function liberarFirewall() {
    if (ocupado) return;
    setSucesso(null);
    void enviar(async () => {
      setFirewall(await comandosRede.liberarFirewall());
      setSucesso(TEXTOS_SISTEMA.firewallLiberadoAgora);
    });
  }

  const ativas = situacao.estacoes.filter((e) => !e.removidaEm);

  let corpo;
  if (situacao.papel === 'sozinho') {
    corpo = (
      <div className="grid gap-4 md:grid-cols-2">
        <form
          className={cartao}
          onSubmit={(evento) => {
            evento.preventDefault();
            void agir(() => comandosRede.virarServidor(Number(porta)), () => 'Servidor do escritório ligado.');
          }}
        >
          <Server aria-hidden="true" size={20} className="text-primary" />
          <h3 className="text-[15px] font-semibold text-foreground">
            Este computador é o servidor do escritório
          </h3>
          <p className="text-[13px] text-muted-foreground">
            Use um computador que fica sempre ligado (normalmente o da gerência).{' '}
            {TEXTOS_SISTEMA.avisoRedeAoLigar}
          </p>
          <div className="flex items-end gap-2">
            <CampoTexto
              rotulo="Porta"
              className="w-[120px]"
              inputMode="numeric"
              idTeste="rede-porta"
              valor={porta}
              aoMudar={(texto) => setPorta(texto.replace(/\D/g, '').slice(0, 5))}
            />
            <button type="submit" data-testid="rede-ligar-servidor" className={estilos.primario} disabled={ocupado}>
              Ligar servidor
            </button>
          </div>
        </form>
        <form className={cartao} onSubmit={parear}>
          <Monitor aria-hidden="true" size={20} className="text-primary" />
          <h3 className="text-[15px] font-semibold text-foreground">Ligar esta estação ao servidor</h3>
          <p className="text-[13px] text-muted-foreground">
            Só um computador novo (sem clientes cadastrados) vira estação: ele passa a usar os
            clientes e usuários do servidor. No servidor, gere o código; aqui, digite o endereço que
            aparece lá e o código.
          </p>
          <button
            type="button"
            data-testid="rede-procurar"
            className={`${estilos.secundario} self-start`}
            disabled={procurando}
            onClick={() => void procurar()}
          >
            {procurando ? 'Procurando…' : 'Procurar servidor na rede'}
          </button>
          {achados && achados.length === 0 ? (
            <p className="text-[13px] text-muted-foreground">
              Nenhum servidor encontrado. Confira se ele está ligado e digite o endereço que aparece
              nele.
            </p>
          ) : null}
          {achados && achados.length > 0 ? (
            <ul aria-label="Servidores encontrados" className="flex flex-col gap-1.5">
              {achados.map((achado) => (
                <li key={achado.endereco}>
                  <button
                    type="button"
                    data-testid="rede-achado"
                    className={`w-full cursor-pointer rounded-[10px] border px-3 py-2 text-left text-[13px] ${
                      achado.endereco === endereco ? 'border-primary bg-primary-soft' : 'border-border'
                    }`}
                    onClick={() => setEndereco(achado.endereco)}
                  >
                    <strong>{achado.loja || 'Servidor do escritório'}</strong> · {achado.computador} ·{' '}
                    {achado.endereco}
                    {achado.versao !== 1 ? (
                      <span className="block text-warning">
                        Versão diferente: atualize os dois computadores.
                      </span>
                    ) : null}
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
          <CampoTexto
            rotulo="Endereço do servidor"
            placeholder="ex.: 192.168.0.10"
            autoComplete="off"
            idTeste="rede-endereco"
            valor={endereco}
            aoMudar={setEndereco}
          />
          <CampoTexto
            rotulo="Código de pareamento"
            placeholder="6 números"
            inputMode="numeric"
            className="[&_input]:tracking-[0.4em]"
            idTeste="rede-codigo"
            valor={codigo}
            aoMudar={(texto) => setCodigo(somenteCodigo(texto))}
          />
          <button
            type="submit"
            data-testid="rede-parear"
            className={`${estilos.primario} self-start`}
            disabled={ocupado || codigo.length !== 6 || endereco.trim() === ''}
          >
            <Link2 aria-hidden="true" size={16} />
            Parear
          </button>
        </form>
      </div>
    );
  } else if (situacao.papel === 'servidor') {
    corpo = (
      <div className="flex flex-col gap-4">
        <div className="flex flex-wrap items-center gap-3 rounded-[12px] bg-primary-soft px-4 py-3">
          <Server aria-hidden="true" size={20} className="text-primary" />
          <div className="min-w-[240px] flex-1">
            <p className="font-semibold text-primary">Servidor do escritório ligado</p>
            <p data-testid="rede-endereco-local" className="text-[13px] text-foreground">
              Endereço para as estações:{' '}
              <strong>
                {situacao.enderecoLocal ?? `IP deste computador, porta ${situacao.porta}`}
              </strong>
              {situacao.minhaImpressao ? ` · chave ${situacao.minhaImpressao}` : ''}
            </p>
          </div>
          <button
            type="button"
            data-testid="rede-gerar-codigo"
            className={estilos.secundario}
            disabled={ocupado}
            onClick={() => void agir(comandosRede.gerarCodigo, null)}
          >
            Gerar código de pareamento
          </button>
        </div>
        <p className="text-[13px] text-muted-foreground">{TEXTOS_SISTEMA.servidorLigaJunto}</p>
        {firewall ? (
          <div data-testid="rede-firewall" className="flex flex-col gap-2">
            {firewall.perfilRede === 'pública' ? (
              <p className="rounded-[10px] bg-warning-soft px-3.5 py-2.5 text-[13px] text-warning">
                A rede deste computador está marcada como <strong>Pública</strong>: as estações não
                conseguem se ligar. {TEXTOS_SISTEMA.redePublicaComoResolver}{' '}
                <strong>Privada</strong>.
              </p>
            ) : null}
            {firewall.regra ? (
              <p className="text-[13px] text-success">{TEXTOS_SISTEMA.firewallLiberado}</p>
            ) : (
              <div className="flex flex-wrap items-center gap-3 rounded-[10px] border border-border px-3.5 py-2.5">
                <p className="min-w-[240px] flex-1 text-[13px] text-foreground">
                  {TEXTOS_SISTEMA.firewallFalta}
                </p>
                <button
                  type="button"
                  className={estilos.secundarioPequeno}
                  disabled={ocupado}
                  onClick={liberarFirewall}
                >
                  Liberar no firewall
                </button>
              </div>
            )}
          </div>
        ) : null}
        {situacao.codigo ? (
          <div
            role="group"
            aria-label="Código de pareamento"
            className="rounded-[12px] border-2 border-dashed border-primary/40 px-4 py-3"
          >
            <p data-testid="rede-codigo-gerado" className="font-mono text-[28px] font-bold tracking-[0.3em] text-foreground">
              {situacao.codigo.codigo}
            </p>
            <p className="text-[13px] text-muted-foreground">
              Digite este código na estação. Vale por {tempoDoCodigo(situacao.codigo.segundos)} e
              para uma estação só ({situacao.codigo.tentativas} tentativas).
            </p>
          </div>
        ) : null}
        <div>
          <h3 className="mb-2 text-[14px] font-semibold text-foreground">
            Estações pareadas ({ativas.length})
          </h3>
          {situacao.estacoes.length === 0 ? (
            <p className="text-[13px] text-muted-foreground">Nenhuma estação pareada ainda.</p>
          ) : (
            <ul className="flex flex-col gap-2">
              {situacao.estacoes.map((estacao) => {
                const ligada = estacaoLigada(estacao, agora);
                const Icone = ligada ? Wifi : WifiOff;
                return (
                  <li
                    key={estacao.id}
                    data-testid="rede-estacao"
                    className={`flex flex-wrap items-center gap-3 rounded-[10px] border border-border px-3.5 py-2.5 ${
                      estacao.removidaEm ? 'opacity-60' : ''
                    }`}
                  >
                    <Icone aria-hidden="true" size={16} className="text-muted-foreground" />
                    <div className="min-w-[200px] flex-1">
                      <p className="text-[13.5px] font-bold text-foreground">{estacao.nome}</p>
                      <p className="text-[12.5px] text-muted-foreground">
                        {estacao.ultimoIp ?? 'sem IP'} · chave {estacao.impressao} · último contato{' '}
                        {tempoRelativo(estacao.ultimoContato, agora)}
                      </p>
                    </div>
                    <span
                      className={`rounded-full px-2.5 py-0.5 text-[12px] font-semibold ${
                        !estacao.removidaEm && ligada
                          ? 'bg-primary-soft text-primary'
                          : 'bg-muted text-muted-foreground'
                      }`}
                    >
                      {estacao.removidaEm ? 'removido' : ligada ? 'ligado' : 'sem contato'}
                    </span>
                    {estacao.removidaEm ? null : removendo === estacao.id ? (
                      <span className="flex flex-wrap items-center gap-2 text-[13px]">
                        Remover {estacao.nome}? Ele não entra mais até parear de novo.
                        <button
                          type="button"
                          className={estilos.perigo}
                          disabled={ocupado}
                          onClick={() => {
                            void agir(
                              () => comandosRede.removerEstacao(estacao.id),
                              () => `${estacao.nome} removido.`,
                            ).then(() => setRemovendo(null));
                          }}
                        >
                          Remover
                        </button>
                        <button type="button" className={estilos.secundario} onClick={() => setRemovendo(null)}>
                          Voltar
                        </button>
                      </span>
                    ) : (
                      <button
                        type="button"
                        aria-label={`Remover ${estacao.nome}`}
                        className={estilos.secundarioPequeno}
                        onClick={() => setRemovendo(estacao.id)}
                      >
                        Remover
                      </button>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
        <div className="flex justify-end">
          <button
            type="button"
            data-testid="rede-desligar-servidor"
            className={estilos.secundario}
            disabled={ocupado || ativas.length > 0}
            title={ativas.length > 0 ? 'Remova as estações antes' : undefined}
            onClick={() => void agir(comandosRede.sozinho, () => 'Servidor desligado.')}
          >
            <Unplug aria-hidden="true" size={16} />
            Desligar servidor
          </button>
        </div>
      </div>
    );
  } else if (situacao.servidor) {
    const servidor = situacao.servidor;
    const Icone = servidor.conectado ? Wifi : WifiOff;
    corpo = (
      <div className="flex flex-col gap-4">
        <div
          data-testid="rede-ligacao"
          className={`flex items-start gap-3 rounded-[12px] px-4 py-3 ${
            servidor.conectado ? 'bg-primary-soft' : 'bg-warning-soft'
          }`}
        >
          <Icone aria-hidden="true" size={20} className={servidor.conectado ? 'text-primary' : 'text-warning'} />
          <div className="flex flex-col gap-0.5 text-[13px] text-foreground">
            <p className="font-semibold">
              {servidor.conectado ? `Ligado ao servidor ${servidor.nome}` : 'Sem ligação com o servidor'}
            </p>
            <p>
              {servidor.endereco} · chave do servidor {servidor.impressao}
            </p>
            {!servidor.conectado && servidor.aviso ? <p>{servidor.aviso}</p> : null}
            {!servidor.conectado ? (
              <p>A estação continua mostrando os dados; o que ficar pendente vai quando a ligação voltar.</p>
            ) : null}
            <p>
              {servidor.pendentes === 0
                ? 'Tudo enviado ao servidor'
                : `${servidor.pendentes} registro(s) esperando envio`}{' '}
              · última sincronização {tempoRelativo(servidor.ultimaSinc, agora)}
            </p>
          </div>
        </div>
        <p className="text-[13px] text-muted-foreground">
          Os dados do escritório (clientes, obrigações, tarefas, notas e honorários) ficam no
          servidor e são alterados lá. Esta estação recebe do servidor o nome do escritório e os
          usuários.
        </p>
        <div className="flex flex-wrap gap-2">
          <button
            type="button"
            className={estilos.secundario}
            disabled={ocupado}
            onClick={() => void agir(comandosRede.sincronizar, null)}
          >
            Sincronizar agora
          </button>
          <button
            type="button"
            className={estilos.secundario}
            disabled={ocupado}
            onClick={() => void agir(comandosRede.sozinho, () => 'Esta estação saiu da rede.')}
          >
            <Unplug aria-hidden="true" size={16} />
            Desligar da rede
          </button>
        </div>
      </div>
    );
  }

  return (
    <section
      aria-labelledby="secao-rede"
      data-testid="secao-rede"
      data-papel={situacao.papel}
      className="rounded-[16px] border border-border bg-card p-6 shadow-[0_1px_3px_rgba(15,23,43,0.06)]"
    >
      <div className="flex items-start gap-3">
        <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
          <Network aria-hidden="true" size={20} strokeWidth={1.75} />
        </span>
        <div>
          <h2 id="secao-rede" className="font-titulo text-[18px] font-bold text-foreground">
            Rede do escritório
          </h2>
          <p className="mt-0.5 text-[13.5px] text-muted-foreground">
            Um computador fica como servidor do escritório e as estações se ligam a ele com um
            código. A ligação é cifrada e só estações pareadas entram.
          </p>
        </div>
      </div>
      {erro || sucesso ? (
        <Aviso tipo={erro ? 'erro' : 'ok'} testid="rede-mensagem" className="mt-4">
          {erro ?? sucesso}
        </Aviso>
      ) : null}
      <div className="mt-5">{corpo}</div>
    </section>
  );
}
