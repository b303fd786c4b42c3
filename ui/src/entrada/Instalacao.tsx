import { Info } from 'lucide-react';
import { useState, type FormEvent, type ReactNode } from 'react';

import { comandosApp } from '../api/app';
import { comandosGestao, VERSAO_CONTRATO } from '../api/gestao';
import { useEnvio } from '../envio';
import { conferirNomeEscritorio, juntarEspacos } from '../formatos';
import { Aviso } from '../kit/Aviso';
import { Campo } from '../kit/Campo';
import { estilos } from '../kit/estilos';
import { MarcaQuorvel } from '../kit/MarcaQuorvel';
import { useSequencia } from '../sequencia';
import { NUMERO_SUPORTE } from '../suporte';
import type { Loja, Sessao } from '../tipos';
import { DialogoNuvem } from '../configuracoes/DialogoNuvem';
import { Contrato } from './Contrato';
import { conferirPassoSocio } from './instalacao';

const etapas: readonly { rotulo: string; depois: boolean }[] = [
  { rotulo: 'Dados do escritório', depois: false },
  { rotulo: 'Usuário do sócio', depois: false },
  { rotulo: 'Equipe e permissões', depois: true },
  { rotulo: 'Estações da rede', depois: true },
  { rotulo: 'Clientes (planilha ou CNPJ)', depois: true },
  { rotulo: 'Backup na nuvem', depois: true },
];

interface Props {
  passo: 1 | 2;
  aoSalvarEscritorio: (loja: Loja) => void;
  aoCriarSocio: (sessao: Sessao) => void;
}

// Installation on a new computer: the office's name and the partner's user.
export function Instalacao({ passo, aoSalvarEscritorio, aoCriarSocio }: Props) {
  return (
    <div data-testid="instalacao" data-passo={passo} className="flex h-full">
      <aside className="flex h-full w-[300px] shrink-0 flex-col border-r border-border bg-sidebar px-6 py-7 text-sidebar-foreground">
        <div className="flex items-center gap-2">
          <MarcaQuorvel tamanho={26} />
          <span className="font-titulo text-[20px] font-extrabold text-foreground">Quorvel</span>
        </div>
        <p className="mt-2 text-[12.5px] text-sidebar-muted">
          Instalação no computador servidor do escritório
        </p>
        <ol aria-label="Etapas da instalação" className="mt-6 flex flex-col gap-1">
          {etapas.map((etapa, indice) => {
            const numero = indice + 1;
            const feita = numero < passo;
            const atual = numero === passo;
            return (
              <li
                key={etapa.rotulo}
                aria-current={atual ? 'step' : undefined}
                data-testid={`etapa-${numero}`}
                className={`flex items-start gap-3 rounded-[10px] px-3 py-2 text-[13.5px] ${
                  atual
                    ? 'bg-primary-soft font-semibold text-primary'
                    : feita
                      ? 'text-foreground'
                      : 'text-sidebar-muted'
                }`}
              >
                <span
                  aria-hidden="true"
                  className={`mt-px inline-flex size-5 shrink-0 items-center justify-center rounded-full text-[11px] ${
                    atual
                      ? 'bg-primary text-primary-foreground'
                      : feita
                        ? 'bg-[#e6f5ec] text-success'
                        : 'border border-border'
                  }`}
                >
                  {feita ? '✓' : numero}
                </span>
                <span>
                  {etapa.rotulo}
                  {etapa.depois ? (
                    <span className="block text-[11.5px] font-normal text-sidebar-muted">
                      depois, em Configurações
                    </span>
                  ) : null}
                </span>
              </li>
            );
          })}
        </ol>
        <div className="flex-1" />
        <p className="text-[12px] text-sidebar-muted">
          Dúvidas na instalação? Fale com a Telmaris · WhatsApp {NUMERO_SUPORTE}
        </p>
      </aside>
      <main className="min-w-0 flex-1 overflow-y-auto px-12 py-10">
        {passo === 1 ? (
          <PassoEscritorio aoSalvar={aoSalvarEscritorio} />
        ) : (
          <PassoSocio aoCriar={aoCriarSocio} />
        )}
      </main>
    </div>
  );
}

function Caixa({ children }: { children: ReactNode }) {
  return (
    <div className="flex items-start gap-2.5 rounded-[10px] bg-info-soft px-3.5 py-3 text-[13.5px] leading-snug text-info">
      <Info aria-hidden="true" size={17} strokeWidth={1.75} className="mt-px shrink-0" />
      <p>{children}</p>
    </div>
  );
}

function Cabecalho({ passo, titulo, texto }: { passo: string; titulo: string; texto: string }) {
  return (
    <header>
      <p className="text-[12.5px] font-semibold tracking-[0.04em] text-primary uppercase">{passo}</p>
      <h1 className="mt-1 font-titulo text-[26px] font-bold text-foreground">{titulo}</h1>
      <p className="mt-2 max-w-[560px] text-[14px] leading-relaxed text-muted-foreground">{texto}</p>
    </header>
  );
}

function PassoEscritorio({ aoSalvar }: { aoSalvar: (loja: Loja) => void }) {
  const [nome, setNome] = useState('');
  // The cloud-restore dialog, over this step; closing it leaves the step as it was.
  const [nuvem, setNuvem] = useState(false);
  const {
    ocupado: salvando,
    erro,
    mostrarErro,
    enviar,
  } = useEnvio(undefined, 'Não foi possível salvar. Tente de novo.');
  const sequencia = useSequencia();
  const previa = juntarEspacos(nome) || 'Nome do seu escritório';

  function continuar(evento: FormEvent) {
    evento.preventDefault();
    if (salvando) return;
    const problema = conferirNomeEscritorio(nome);
    if (problema) {
      mostrarErro(problema);
      return;
    }
    const vale = sequencia.nova();
    void enviar(async () => {
      const loja = await comandosApp.configurarNomeLoja(nome);
      if (vale()) aoSalvar(loja);
    });
  }

  return (
    <div className="flex flex-wrap gap-10">
      <form onSubmit={continuar} className="flex max-w-[560px] min-w-[380px] flex-1 flex-col gap-5">
        <Cabecalho
          passo="Passo 1 de 2"
          titulo="Como seu escritório se chama?"
          texto="É o nome fantasia. Ele aparece em destaque em todas as telas, no título da janela, nos relatórios e nas mensagens aos clientes."
        />
        <Campo
          rotulo="Nome fantasia do escritório"
          dica={erro ?? 'Até 40 caracteres. Pode ser diferente da razão social.'}
          dicaErro={erro !== null}
        >
          <input
            data-testid="instalacao-nome-escritorio"
            autoFocus
            autoComplete="off"
            maxLength={60}
            value={nome}
            onChange={(evento) => {
              setNome(evento.target.value);
              mostrarErro(null);
            }}
            className="h-12 w-full rounded-[10px] border-2 border-primary bg-card px-3.5 text-[18px] text-foreground outline-none focus:ring-2 focus:ring-primary/20"
          />
        </Campo>
        <Caixa>
          Depois da instalação, só o sócio ou o coordenador pode trocar o nome, em Configurações. A
          troca vale para todas as estações na hora.
        </Caixa>
        <div data-testid="instalacao-nuvem" className="rounded-[12px] border border-border px-4 py-3.5">
          <p className="text-[14px] font-semibold text-foreground">Trocou de computador?</p>
          <p className="mt-0.5 text-[13.5px] text-muted-foreground">
            Se o escritório já usava o Quorvel com backup na nuvem, recupere todos os dados aqui.
          </p>
          <button
            type="button"
            data-testid="instalacao-restaurar-nuvem"
            className={`${estilos.secundarioPequeno} mt-2.5`}
            onClick={() => setNuvem(true)}
          >
            Restaurar meus dados da nuvem
          </button>
        </div>
        <div>
          <button
            type="submit"
            data-testid="instalacao-continuar"
            className={`${estilos.primario} h-11 px-6`}
            disabled={salvando}
          >
            {salvando ? 'Salvando…' : 'Continuar'}
          </button>
        </div>
      </form>

      <aside aria-label="Prévia: como vai aparecer" className="w-[380px] shrink-0">
        <p className="mb-3 text-[12.5px] font-semibold tracking-[0.04em] text-muted-foreground uppercase">
          Prévia: como vai aparecer
        </p>
        <div className="flex flex-col gap-4">
          <div className={`${estilos.cartao} p-5`}>
            <p
              data-testid="previa-nome"
              className="line-clamp-2 font-titulo text-[19px] leading-tight font-extrabold break-words text-foreground"
            >
              {previa}
            </p>
            <p className="mt-1 flex items-center gap-1.5 text-[12px] text-muted-foreground">
              <MarcaQuorvel tamanho={13} />
              Quorvel
            </p>
            <p className="mt-4 text-[11.5px] text-sidebar-muted">Menu e topo de todas as telas</p>
          </div>
          <div className={`${estilos.cartao} p-5`}>
            <p className="font-titulo text-[16px] font-bold break-words text-foreground">{previa}</p>
            <p className="mt-0.5 text-[12.5px] text-muted-foreground">
              Simulação da reforma tributária · Padaria Exemplo Ltda
            </p>
            <hr className="my-3 border-border" />
            <p className="text-[11px] text-sidebar-muted">Gerado pelo Quorvel · Telmaris</p>
          </div>
        </div>
      </aside>
      {nuvem ? <DialogoNuvem aoFechar={() => setNuvem(false)} /> : null}
    </div>
  );
}

function PassoSocio({ aoCriar }: { aoCriar: (sessao: Sessao) => void }) {
  const [nome, setNome] = useState('');
  const [login, setLogin] = useState('');
  const [senha, setSenha] = useState('');
  const [repetir, setRepetir] = useState('');
  const [aceitou, setAceitou] = useState(false);
  const [lendoContrato, setLendoContrato] = useState(false);
  const {
    ocupado: criando,
    erro,
    mostrarErro,
    enviar,
  } = useEnvio(undefined, 'Não foi possível criar o usuário.');
  const sequencia = useSequencia();

  function digitar(definir: (valor: string) => void) {
    return (evento: { target: { value: string } }) => {
      definir(evento.target.value);
      mostrarErro(null);
    };
  }

  function criar(evento: FormEvent) {
    evento.preventDefault();
    if (criando) return;
    const problema = conferirPassoSocio(senha, repetir, aceitou);
    if (problema) {
      mostrarErro(problema);
      return;
    }
    const vale = sequencia.nova();
    void enviar(async () => {
      const sessao = await comandosGestao.criarDono(nome, login, senha);
      if (vale()) aoCriar(sessao);
    });
  }

  const campo = `${estilos.input} h-11`;
  return (
    <form onSubmit={criar} className="flex max-w-[560px] flex-col gap-5">
      <Cabecalho
        passo="Passo 2 de 2"
        titulo="Crie o usuário do sócio"
        texto="É o primeiro usuário do escritório, com acesso a tudo. Com ele você cadastra coordenadores, analistas e assistentes."
      />
      <Campo rotulo="Nome do sócio">
        <input
          data-testid="instalacao-nome-socio"
          autoFocus
          autoComplete="off"
          className={campo}
          value={nome}
          onChange={digitar(setNome)}
        />
      </Campo>
      <Campo rotulo="Usuário (para entrar no sistema)">
        <input
          data-testid="instalacao-login"
          autoComplete="off"
          className={campo}
          value={login}
          onChange={digitar(setLogin)}
        />
      </Campo>
      <div className="grid grid-cols-2 gap-3">
        <Campo rotulo="Senha (mínimo 6 caracteres)">
          <input
            type="password"
            data-testid="instalacao-senha"
            autoComplete="new-password"
            className={campo}
            value={senha}
            onChange={digitar(setSenha)}
          />
        </Campo>
        <Campo rotulo="Repita a senha">
          <input
            type="password"
            data-testid="instalacao-repetir"
            autoComplete="new-password"
            className={campo}
            value={repetir}
            onChange={digitar(setRepetir)}
          />
        </Campo>
      </div>
      <Caixa>
        Guarde essa senha em lugar seguro. A Telmaris nunca pede sua senha por telefone ou WhatsApp.
      </Caixa>
      <div className="flex items-start gap-2.5 text-[13.5px]">
        <input
          id="instalacao-contrato"
          type="checkbox"
          data-testid="instalacao-contrato"
          className="mt-0.5 size-4 shrink-0 accent-primary"
          checked={aceitou}
          onChange={(evento) => {
            setAceitou(evento.target.checked);
            mostrarErro(null);
          }}
        />
        <div>
          <label htmlFor="instalacao-contrato" className="cursor-pointer">
            Li e aceito o contrato de licença de uso do Quorvel (versão {VERSAO_CONTRATO}).
          </label>{' '}
          <button
            type="button"
            data-testid="instalacao-ler-contrato"
            className={estilos.link}
            onClick={() => setLendoContrato(true)}
          >
            Ler o contrato
          </button>
        </div>
      </div>
      {erro ? (
        <Aviso tipo="erro" testid="instalacao-erro">
          {erro}
        </Aviso>
      ) : null}
      <div>
        <button
          type="submit"
          data-testid="instalacao-criar"
          className={`${estilos.primario} h-11 px-6`}
          disabled={criando}
        >
          {criando ? 'Criando…' : 'Criar e entrar'}
        </button>
      </div>
      {lendoContrato ? <Contrato aoFechar={() => setLendoContrato(false)} /> : null}
    </form>
  );
}
