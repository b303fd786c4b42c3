import { KeyRound, Pencil, UserPlus, UsersRound } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';

import { acessosDaSessao, acessosPadrao, nomesDePerfil } from '../acessos';
import { comandosGestao } from '../api/gestao';
import { comandosUsuarios, type UsuarioListado } from '../api/usuarios';
import { CampoSelecao } from '../kit/CampoSelecao';
import { estilos } from '../kit/estilos';
import { Marcador } from '../kit/Marcador';
import { useRecusa, useSessaoPerdida } from '../recusa';
import { useSequencia } from '../sequencia';
import type { Perfil, Sessao } from '../tipos';
import {
  acessosParaGravar,
  mensagemTempoSessao,
  opcoesTempoSessao,
  perfisGeridos,
  podeGerirPerfil,
} from './equipe';
import { FormularioUsuario, MensagemEquipe, type DadosFormulario } from './FormularioUsuario';

type Mensagem = { tipo: 'erro' | 'ok'; texto: string } | null;

const vazio: Omit<DadosFormulario, 'modo' | 'alvo'> = {
  login: '',
  nome: '',
  perfil: 'operador',
  ativo: true,
  marcados: [],
  senha: '',
  repetir: '',
};

// The "Equipe e acessos" section: the office's people, their permissions and the session time.
export function SecaoEquipe({ aoSessaoPerdida }: { aoSessaoPerdida: () => void }) {
  const [sessao, setSessao] = useState<Sessao | null>(null);
  const [usuarios, setUsuarios] = useState<UsuarioListado[]>([]);
  const [minutos, setMinutos] = useState<number | null>(null);
  const [trocandoTempo, setTrocandoTempo] = useState(false);
  const [formulario, setFormulario] = useState<DadosFormulario | null>(null);
  const [enviando, setEnviando] = useState(false);
  const [mensagem, setMensagem] = useState<Mensagem>(null);

  const sequenciaSessao = useSequencia();
  const sequenciaLista = useSequencia();
  const sequenciaTempo = useSequencia();
  const sequenciaEnvio = useSequencia();

  // Every refusal goes to the message line; a lost session also goes back to sign-in.
  const recusar = useRecusa(
    aoSessaoPerdida,
    (texto) => setMensagem({ tipo: 'erro', texto }),
    undefined,
    true,
  );
  // The questions whose other failures leave the section as it is.
  const perderSessao = useSessaoPerdida(aoSessaoPerdida);

  const lerLista = useCallback(() => {
    const vale = sequenciaLista.nova();
    comandosUsuarios.listar().then(
      (lista) => {
        if (vale()) setUsuarios(Array.isArray(lista) ? lista : []);
      },
      (recusa) => {
        if (!vale()) return;
        setUsuarios([]);
        recusar(recusa);
      },
    );
  }, [sequenciaLista, recusar]);

  useEffect(() => {
    const vale = sequenciaSessao.nova();
    comandosGestao.situacao().then(
      (atual) => {
        if (!vale() || !atual) return;
        setSessao(atual);
        if (atual.perfil !== 'gerente' && atual.perfil !== 'dono') return;
        lerLista();
        const tempoVale = sequenciaTempo.nova();
        comandosGestao.sessaoTempo().then(
          (valor) => {
            if (tempoVale() && typeof valor === 'number') setMinutos(valor);
          },
          (recusa) => {
            if (tempoVale()) perderSessao(recusa);
          },
        );
      },
      (recusa) => {
        if (vale()) perderSessao(recusa);
      },
    );
    // The section asks who is signed in only when it appears (what it uses never changes).
  }, [sequenciaSessao, sequenciaTempo, lerLista, perderSessao]);

  const meuPerfil: Perfil = sessao?.perfil ?? 'operador';
  const geridos = perfisGeridos(meuPerfil);
  if (!sessao || geridos.length === 0) return null;
  const meusAcessos = acessosDaSessao(sessao);

  function abrir(dados: DadosFormulario) {
    setMensagem(null);
    setFormulario(dados);
  }

  function mudarFormulario(mudanca: Partial<DadosFormulario>) {
    setFormulario((atual) => {
      if (!atual) return atual;
      const novo = { ...atual, ...mudanca };
      // Changing the profile replaces the marks with the new profile's default.
      if (mudanca.perfil && mudanca.perfil !== atual.perfil) {
        novo.marcados = acessosPadrao(mudanca.perfil);
      }
      return novo;
    });
  }

  async function enviar() {
    if (!formulario) return;
    const dados = formulario;
    if (dados.modo !== 'editar' && dados.senha !== dados.repetir) {
      setMensagem({ tipo: 'erro', texto: 'As senhas não conferem.' });
      return;
    }
    const vale = sequenciaEnvio.nova();
    setEnviando(true);
    setMensagem(null);
    try {
      let texto: string;
      if (dados.modo === 'novo') {
        await comandosUsuarios.criar({
          login: dados.login,
          nome: dados.nome,
          perfil: dados.perfil,
          senha: dados.senha,
          permissoes: acessosParaGravar(dados.perfil, dados.marcados),
        });
        texto = `Usuário ${dados.login.trim().toLowerCase()} cadastrado.`;
      } else if (dados.modo === 'editar' && dados.alvo) {
        await comandosUsuarios.alterar(dados.alvo.id, {
          nome: dados.nome,
          perfil: dados.perfil,
          ativo: dados.ativo,
          permissoes: acessosParaGravar(dados.perfil, dados.marcados),
        });
        texto = `Usuário ${dados.alvo.login} atualizado.`;
      } else if (dados.alvo) {
        await comandosUsuarios.redefinirSenha(dados.alvo.id, dados.senha);
        texto = `Senha de ${dados.alvo.login} redefinida. Avise a pessoa.`;
      } else {
        return;
      }
      if (!vale()) return;
      setFormulario(null);
      setMensagem({ tipo: 'ok', texto });
      lerLista();
    } catch (recusa) {
      if (vale()) recusar(recusa);
    } finally {
      if (vale()) setEnviando(false);
    }
  }

  function trocarTempo(valor: number) {
    const vale = sequenciaTempo.nova();
    setTrocandoTempo(true);
    setMensagem(null);
    comandosGestao.definirSessaoTempo(valor).then(
      () => {
        if (!vale()) return;
        setMinutos(valor);
        setMensagem({ tipo: 'ok', texto: mensagemTempoSessao(valor) });
        setTrocandoTempo(false);
      },
      (recusa) => {
        if (!vale()) return;
        setTrocandoTempo(false);
        recusar(recusa);
      },
    );
  }

  const opcoesTempo =
    minutos === null || opcoesTempoSessao.some((opcao) => opcao.minutos === minutos)
      ? opcoesTempoSessao
      : [...opcoesTempoSessao, { minutos, rotulo: `Depois de ${minutos} minutos sem uso` }];

  return (
    <section
      aria-labelledby="secao-equipe"
      data-testid="secao-equipe"
      className="rounded-[16px] border border-border bg-card p-6 shadow-[0_1px_3px_rgba(15,23,43,0.06)]"
    >
      <div className="flex items-start gap-3">
        <span className="inline-flex size-10 shrink-0 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
          <UsersRound aria-hidden="true" size={20} strokeWidth={1.75} />
        </span>
        <div className="flex-1">
          <h2 id="secao-equipe" className="font-titulo text-[18px] font-bold text-foreground">
            Equipe e acessos
          </h2>
          <p className="mt-0.5 text-[13.5px] text-muted-foreground">
            Cada pessoa com o seu login e senha, e só com os acessos que você escolher: tudo o que
            ela faz fica registrado com o nome dela. Ninguém é apagado; quem sai do escritório é
            desativado.
          </p>
        </div>
        <button
          type="button"
          data-testid="equipe-novo"
          className={estilos.primario}
          onClick={() =>
            abrir({ modo: 'novo', alvo: null, ...vazio, marcados: acessosPadrao('operador') })
          }
        >
          <UserPlus aria-hidden="true" size={16} strokeWidth={2} />
          Novo usuário
        </button>
      </div>

      {mensagem && !formulario ? (
        <MensagemEquipe mensagem={mensagem} testid="equipe-mensagem" className="mt-4" />
      ) : null}

      <h3 className="mt-5 mb-2 text-[13px] font-semibold text-foreground">
        Usuários do escritório
      </h3>
      <ul data-testid="equipe-lista" className="divide-y divide-border rounded-[12px] border border-border">
        {usuarios.map((usuario) => {
          const proprio = usuario.nome === sessao.nome;
          const gere = podeGerirPerfil(meuPerfil, usuario.perfil);
          return (
            <li
              key={usuario.id}
              data-testid={`equipe-usuario-${usuario.login}`}
              className={`flex items-center gap-3 px-4 py-3 ${usuario.ativo ? '' : 'opacity-60'}`}
            >
              <div className="min-w-0 flex-1">
                <p className="truncate text-[14px]">
                  <span className="font-semibold text-foreground">{usuario.nome}</span>
                  {proprio ? <span className="text-muted-foreground"> (você)</span> : null}
                </p>
                <p className="truncate text-[12.5px] text-muted-foreground">
                  {usuario.login} · {nomesDePerfil[usuario.perfil] ?? usuario.perfil}
                  {usuario.personalizado ? ' · acessos escolhidos' : ''}
                </p>
              </div>
              <div className="flex shrink-0 items-center gap-1.5">
                {!usuario.ativo ? <Marcador tom="neutro">desativado</Marcador> : null}
                {usuario.bloqueado ? <Marcador tom="erro">bloqueado por senha errada</Marcador> : null}
              </div>
              <div className="flex shrink-0 items-center gap-1.5">
                {gere || proprio ? (
                  <button
                    type="button"
                    aria-label={`Senha de ${usuario.login}`}
                    className={estilos.secundarioPequeno}
                    onClick={() => abrir({ modo: 'senha', alvo: usuario, ...vazio })}
                  >
                    <KeyRound aria-hidden="true" size={14} strokeWidth={2} />
                    Senha
                  </button>
                ) : null}
                {gere ? (
                  <button
                    type="button"
                    aria-label={`Editar ${usuario.login}`}
                    className={estilos.secundarioPequeno}
                    onClick={() =>
                      abrir({
                        modo: 'editar',
                        alvo: usuario,
                        ...vazio,
                        nome: usuario.nome,
                        perfil: usuario.perfil,
                        ativo: usuario.ativo,
                        marcados: [...usuario.acessos],
                      })
                    }
                  >
                    <Pencil aria-hidden="true" size={14} strokeWidth={2} />
                    Editar
                  </button>
                ) : null}
              </div>
            </li>
          );
        })}
      </ul>

      {meuPerfil === 'gerente' ? (
        <p className="mt-3 text-[13px] text-muted-foreground">
          Coordenadores e sócios só podem ser cadastrados ou alterados pelo sócio.
        </p>
      ) : null}

      {meuPerfil === 'dono' && minutos !== null ? (
        <div className="mt-5 max-w-[480px]">
          <CampoSelecao
            rotulo="Sessão da equipe fecha sozinha"
            dica={
              'Com "Nunca", lembre a equipe de clicar em Sair ao deixar o caixa: quem chegar usa o ' +
              'programa com o usuário que ficou aberto.'
            }
            idTeste="equipe-tempo-sessao"
            valor={String(minutos)}
            desligado={trocandoTempo}
            opcoes={opcoesTempo.map((opcao) => ({ valor: opcao.minutos, nome: opcao.rotulo }))}
            aoMudar={(valor) => trocarTempo(Number(valor))}
          />
        </div>
      ) : null}

      {formulario ? (
        <FormularioUsuario
          dados={formulario}
          aoMudar={mudarFormulario}
          perfisPermitidos={geridos}
          meusAcessos={meusAcessos}
          enviando={enviando}
          mensagem={mensagem}
          aoEnviar={enviar}
          aoVoltar={() => {
            setFormulario(null);
            setMensagem(null);
          }}
        />
      ) : null}
    </section>
  );
}
