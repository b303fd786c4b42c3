import { LogIn } from 'lucide-react';
import { useState, type FormEvent } from 'react';

import { comandosGestao } from '../api/gestao';
import { useEnvio } from '../envio';
import { Aviso } from '../kit/Aviso';
import { CampoTexto } from '../kit/CampoTexto';
import { estilos } from '../kit/estilos';
import { MarcaQuorvel } from '../kit/MarcaQuorvel';
import { useSequencia } from '../sequencia';
import { NUMERO_SUPORTE } from '../suporte';
import type { Sessao } from '../tipos';
import { dicaDaDemonstracao } from './demonstracao';
import { Recuperacao } from './Recuperacao';

interface Props {
  nomeEscritorio: string;
  demonstracao: boolean;
  aoEntrar: (sessao: Sessao) => void;
}

// The team's sign-in screen, with the partner's password recovery inside it.
export function Entrada({ nomeEscritorio, demonstracao, aoEntrar }: Props) {
  const [login, setLogin] = useState('');
  const [senha, setSenha] = useState('');
  const { ocupado: entrando, erro, mostrarErro, enviar } = useEnvio(
    undefined,
    'Não foi possível entrar.',
  );
  const [recado, setRecado] = useState<string | null>(null);
  const [recuperando, setRecuperando] = useState(false);
  const sequencia = useSequencia();

  function entrar(evento: FormEvent) {
    evento.preventDefault();
    if (entrando) return;
    const vale = sequencia.nova();
    void enviar(async () => {
      try {
        const sessao = await comandosGestao.entrar(login, senha);
        if (vale()) aoEntrar(sessao);
      } catch (recusa) {
        // A refused sign-in empties the password.
        setSenha('');
        throw recusa;
      }
    });
  }

  return (
    <div data-testid="entrada" className="flex h-full flex-col">
      <header className="flex h-14 shrink-0 flex-col justify-center border-b border-border bg-card px-6">
        <p
          data-testid="entrada-escritorio"
          className="truncate font-titulo text-[19px] leading-tight font-extrabold text-foreground"
        >
          {nomeEscritorio}
        </p>
        <p className="flex items-center gap-1.5 text-[12px] text-muted-foreground">
          <MarcaQuorvel tamanho={12} />
          Quorvel
        </p>
      </header>

      <main className="flex flex-1 items-center justify-center overflow-y-auto p-6">
        <div className="w-[420px] rounded-[16px] border border-border bg-card p-7 shadow-[0_8px_30px_-12px_rgba(15,23,43,0.18)]">
          {recuperando ? (
            <Recuperacao
              aoVoltar={(mensagem) => {
                setRecuperando(false);
                mostrarErro(null);
                setRecado(mensagem);
              }}
            />
          ) : (
            <form onSubmit={entrar} className="flex flex-col gap-4">
              <div className="flex items-center gap-3">
                <span className="inline-flex size-10 items-center justify-center rounded-[10px] bg-primary-soft text-primary">
                  <LogIn aria-hidden="true" size={20} strokeWidth={1.75} />
                </span>
                <div>
                  <h1 className="font-titulo text-[20px] font-bold text-foreground">Entrar</h1>
                  <p className="text-[13px] text-muted-foreground">
                    Use o seu usuário e senha da equipe.
                  </p>
                </div>
              </div>
              <CampoTexto
                rotulo="Usuário"
                idTeste="entrada-usuario"
                autoFocus
                autoComplete="off"
                autoCapitalize="none"
                spellCheck={false}
                valor={login}
                aoMudar={setLogin}
              />
              <CampoTexto
                rotulo="Senha"
                type="password"
                idTeste="entrada-senha"
                autoComplete="current-password"
                valor={senha}
                aoMudar={setSenha}
              />
              {recado ? (
                <Aviso tipo="ok" testid="entrada-recado">
                  {recado}
                </Aviso>
              ) : null}
              {erro ? (
                <Aviso tipo="erro" testid="entrada-erro">
                  {erro}
                </Aviso>
              ) : null}
              <button
                type="submit"
                data-testid="entrada-entrar"
                className={`${estilos.primario} h-12 text-[15px] font-bold`}
                disabled={entrando}
              >
                {entrando ? 'Entrando…' : 'Entrar'}
              </button>
              <button
                type="button"
                data-testid="entrada-esqueci"
                className={`${estilos.link} self-center text-[13px]`}
                onClick={() => setRecuperando(true)}
              >
                Esqueci minha senha
              </button>
              <p className="text-center text-[12px] text-muted-foreground">
                Ao sair do computador, clique em Sair.
                {demonstracao ? ` ${dicaDaDemonstracao()}` : ''}
              </p>
            </form>
          )}
        </div>
      </main>

      <footer className="shrink-0 pb-4 text-center text-[12px] text-sidebar-muted">
        Quorvel · Suporte {NUMERO_SUPORTE}
      </footer>
    </div>
  );
}
