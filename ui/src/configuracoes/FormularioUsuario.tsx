import { gruposDeAcesso, nomesDePerfil } from '../acessos';
import type { UsuarioListado } from '../api/usuarios';
import { CampoSelecao } from '../kit/CampoSelecao';
import { CampoTexto } from '../kit/CampoTexto';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';
import type { Perfil } from '../tipos';
import { descricoesDePerfil, tamanhoMinimoSenha } from './equipe';

export type ModoFormulario = 'novo' | 'editar' | 'senha';

// What the user form has filled in.
export interface DadosFormulario {
  modo: ModoFormulario;
  // A pessoa editada (editar, senha).
  alvo: UsuarioListado | null;
  login: string;
  nome: string;
  perfil: Perfil;
  ativo: boolean;
  marcados: string[];
  senha: string;
  repetir: string;
}

interface Props {
  dados: DadosFormulario;
  aoMudar: (mudanca: Partial<DadosFormulario>) => void;
  // The profiles the signed-in person may choose.
  perfisPermitidos: readonly Perfil[];
  // The signed-in person's permissions: what they don't hold stays locked.
  meusAcessos: readonly string[];
  enviando: boolean;
  mensagem: { tipo: 'erro' | 'ok'; texto: string } | null;
  aoEnviar: () => void;
  aoVoltar: () => void;
}

const titulos: Record<ModoFormulario, (login: string) => string> = {
  novo: () => 'Novo usuário',
  editar: (login) => `Editar ${login}`,
  senha: (login) => `Nova senha para ${login}`,
};

const botoes: Record<ModoFormulario, [string, string]> = {
  novo: ['Cadastrar', 'Cadastrando…'],
  editar: ['Salvar', 'Salvando…'],
  senha: ['Redefinir senha', 'Redefinindo…'],
};

// Dialog to register, change and set a new password for a team member.
export function FormularioUsuario(props: Props) {
  const { dados, aoMudar, perfisPermitidos, meusAcessos, enviando, mensagem } = props;
  const { modo, alvo } = dados;
  const loginAlvo = alvo?.login ?? '';
  const comPerfil = modo !== 'senha';
  const comSenha = modo !== 'editar';
  const perfilDaSenha = modo === 'senha' && alvo ? alvo.perfil : dados.perfil;
  const ehDono = dados.perfil === 'dono';

  function marcar(codigo: string, marcado: boolean) {
    const resto = dados.marcados.filter((c) => c !== codigo);
    aoMudar({ marcados: marcado ? [...resto, codigo] : resto });
  }

  return (
    <Dialogo
      rotulo="Usuário"
      largura={672}
      aoFechar={enviando ? undefined : props.aoVoltar}
      testid="formulario-usuario"
      aoEnviar={(evento) => {
        evento.preventDefault();
        if (!enviando) props.aoEnviar();
      }}
      cabecalho={
        <h3 className="font-titulo text-[18px] font-bold text-foreground">
          {titulos[modo](loginAlvo)}
        </h3>
      }
      acoes={
        <div className="flex flex-col gap-4">
          {mensagem ? (
            <MensagemEquipe mensagem={mensagem} testid="equipe-mensagem-formulario" />
          ) : null}
          <div className="flex justify-end gap-2">
            <button
              type="button"
              data-testid="usuario-voltar"
              className={estilos.secundario}
              onClick={props.aoVoltar}
              disabled={enviando}
            >
              Voltar
            </button>
            <button
              type="submit"
              data-testid="usuario-enviar"
              className={estilos.primario}
              disabled={enviando}
            >
              {enviando ? botoes[modo][1] : botoes[modo][0]}
            </button>
          </div>
        </div>
      }
    >
      <div className="flex flex-col gap-4">

        {modo === 'novo' ? (
          <CampoTexto
            rotulo="Login (para entrar)"
            idTeste="usuario-login"
            autoFocus
            autoComplete="off"
            placeholder="ex.: ana.paula"
            valor={dados.login}
            aoMudar={(login) => aoMudar({ login })}
          />
        ) : null}

        {comPerfil ? (
          <>
            <CampoTexto
              rotulo="Nome"
              idTeste="usuario-nome"
              autoFocus={modo === 'editar'}
              autoComplete="off"
              valor={dados.nome}
              aoMudar={(nome) => aoMudar({ nome })}
            />
            <CampoSelecao
              rotulo="Perfil"
              dica={descricoesDePerfil[dados.perfil]}
              idTeste="usuario-perfil"
              valor={dados.perfil}
              opcoes={perfisPermitidos.map((perfil) => ({
                valor: perfil,
                nome: nomesDePerfil[perfil],
              }))}
              aoMudar={(valor) => aoMudar({ perfil: valor as Perfil })}
            />

            <fieldset data-testid="usuario-acessos" className="flex flex-col gap-3">
              <legend className="mb-2 text-[13px] font-semibold text-foreground">
                O que este usuário pode fazer
              </legend>
              {ehDono ? (
                <p className="text-[13px] text-muted-foreground">O sócio tem acesso a tudo.</p>
              ) : null}
              <div className="grid grid-cols-1 gap-x-6 gap-y-4 md:grid-cols-2">
                {gruposDeAcesso.map((grupo) => (
                  <div key={grupo.grupo}>
                    <p className="mb-1.5 text-[11px] font-semibold tracking-[0.06em] text-muted-foreground uppercase">
                      {grupo.grupo}
                    </p>
                    <div className="flex flex-col gap-1">
                      {grupo.itens.map((item) => {
                        const travado = ehDono || !meusAcessos.includes(item.acao);
                        const marcado = ehDono || dados.marcados.includes(item.acao);
                        return (
                          <label
                            key={item.acao}
                            className={`flex items-start gap-2 text-[13.5px] ${travado ? 'opacity-55' : 'cursor-pointer'}`}
                          >
                            <input
                              type="checkbox"
                              data-testid={`acesso-${item.acao}`}
                              className="mt-0.5 size-4 shrink-0 accent-primary"
                              checked={marcado}
                              disabled={travado}
                              onChange={(e) => marcar(item.acao, e.target.checked)}
                            />
                            <span>{item.nome}</span>
                          </label>
                        );
                      })}
                    </div>
                  </div>
                ))}
              </div>
            </fieldset>
          </>
        ) : null}

        {modo === 'editar' ? (
          <label className="flex items-center gap-2 text-[13.5px]">
            <input
              type="checkbox"
              data-testid="usuario-ativo"
              className="size-4 accent-primary"
              checked={dados.ativo}
              onChange={(e) => aoMudar({ ativo: e.target.checked })}
            />
            Ativo (pode entrar no sistema)
          </label>
        ) : null}

        {comSenha ? (
          <div className="flex flex-col gap-1.5">
            <div className="grid grid-cols-2 gap-3">
              <CampoTexto
                rotulo="Senha"
                type="password"
                idTeste="usuario-senha"
                autoFocus={modo === 'senha'}
                autoComplete={modo === 'senha' ? 'new-password' : 'off'}
                valor={dados.senha}
                aoMudar={(senha) => aoMudar({ senha })}
              />
              <CampoTexto
                rotulo="Repita a senha"
                type="password"
                idTeste="usuario-repetir"
                autoComplete={modo === 'senha' ? 'new-password' : 'off'}
                valor={dados.repetir}
                aoMudar={(repetir) => aoMudar({ repetir })}
              />
            </div>
            <p className="text-[12px] text-muted-foreground">
              Mínimo de {tamanhoMinimoSenha(perfilDaSenha)} caracteres. Redefinir a senha também
              desbloqueia o usuário.
            </p>
          </div>
        ) : null}
      </div>
    </Dialogo>
  );
}


// The team section's message line: an error in the error colours (alert), success in light blue
// with blue text (status).
export function MensagemEquipe(props: {
  mensagem: { tipo: 'erro' | 'ok'; texto: string };
  testid: string;
  className?: string;
}) {
  const { mensagem, testid, className = '' } = props;
  const erro = mensagem.tipo === 'erro';
  return (
    <p
      role={erro ? 'alert' : 'status'}
      data-testid={testid}
      className={`rounded-[10px] px-3.5 py-2.5 text-[13.5px] leading-snug ${
        erro ? 'bg-destructive-soft text-destructive' : 'bg-primary-soft text-primary'
      } ${className}`}
    >
      {mensagem.texto}
    </p>
  );
}
