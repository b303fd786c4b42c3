// The programs the browser tests talk to, started by each test file for itself: the command driver
// in HTTP mode (a fresh data folder, or the demonstration's data held in memory), the fake
// public lookup service, the fake NF-e distribution service and the fake maker's platform. Each
// runs on its own temporary folders and ends when its standard input is closed, so a test file
// never sees what another one did.
//
// The build folder comes from QV_E2E_BUILD (scripts/testar-interface passes it on).

import { spawn, type ChildProcess } from 'node:child_process';
import { mkdir, mkdtemp, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';

export type Envelope = { ok?: unknown; erro?: unknown };

export interface Programa {
  readonly endereco: string; // "http://127.0.0.1:<porta>/"
  readonly token: string;
  // The one-time entry address of this start ("http://127.0.0.1:<porta>/entrar/<código>"): the
  // first visit sets the token as an HttpOnly cookie and goes on to the interface.
  readonly entrada: string;
  // The office's data folder (none in the demonstration).
  pastaDados: string | null;
  // Calls a command as the page would (POST /comando with the token); the reply's envelope.
  chamar(comando: string, args?: Record<string, unknown>): Promise<Envelope>;
  // The value of a command that must succeed; its refusal fails the test.
  valor<T = unknown>(comando: string, args?: Record<string, unknown>): Promise<T>;
  // Ends the program and starts it again on the same folders (a new address and token).
  reiniciar(): Promise<void>;
  encerrar(): Promise<void>;
}

export interface ConsultaFalsa {
  endereco: string; // "https://127.0.0.1:<porta>"
  ca: string; // the PEM file of its authority
  encerrar(): Promise<void>;
}

// The distribution service asks for a client certificate: the fake mints a client's A1 file at
// start (see testes/apoio/distribuicao_falsa_main.cpp for its canned replies).
export interface DistribuicaoFalsa extends ConsultaFalsa {
  pfx: string; // the A1 file (PKCS#12)
  senha: string; // its password
  cnpj: string; // the CNPJ the certificate was issued to
}

function pastaDoBuild(): string {
  const pasta = process.env.QV_E2E_BUILD;
  if (!pasta) {
    throw new Error('QV_E2E_BUILD não foi dado: rode os testes por scripts/testar-interface.');
  }
  return pasta;
}

interface Processo {
  filho: ChildProcess;
  primeiraLinha: string;
  erros: () => string;
}

// Starts `programa` and waits for the first line of its standard output.
function iniciarProcesso(
  programa: string,
  argumentos: string[],
  ambiente: NodeJS.ProcessEnv,
  nome: string,
): Promise<Processo> {
  const filho = spawn(programa, argumentos, { env: ambiente, stdio: ['pipe', 'pipe', 'pipe'] });
  let erros = '';
  filho.stderr!.setEncoding('utf8');
  filho.stderr!.on('data', (parte: string) => {
    erros += parte;
  });
  return new Promise((resolver, rejeitar) => {
    const linhas = createInterface({ input: filho.stdout! });
    const desistir = setTimeout(() => {
      filho.kill('SIGKILL');
      rejeitar(new Error(`${nome} não disse onde atende em 60 s:\n${erros}`));
    }, 60_000);
    filho.once('error', (erro) => {
      clearTimeout(desistir);
      rejeitar(erro);
    });
    filho.once('exit', (codigo) => {
      clearTimeout(desistir);
      rejeitar(new Error(`${nome} terminou (código ${codigo}) antes de atender:\n${erros}`));
    });
    linhas.once('line', (linha) => {
      clearTimeout(desistir);
      // The rest of its output is read and dropped, so that the pipe never fills.
      linhas.on('line', () => undefined);
      resolver({ filho, primeiraLinha: linha, erros: () => erros });
    });
  });
}

// Closes the input of a process (which ends it) and waits; after 20 s it is killed.
async function encerrarProcesso(processo: Processo, nome: string): Promise<void> {
  const { filho } = processo;
  if (filho.exitCode !== null || filho.signalCode !== null) return;
  const fim = new Promise<number | null>((resolver) => filho.once('exit', resolver));
  filho.stdin!.end();
  const limite = setTimeout(() => filho.kill('SIGKILL'), 20_000);
  const codigo = await fim;
  clearTimeout(limite);
  if (codigo !== 0) {
    throw new Error(`${nome} terminou com o código ${codigo}:\n${processo.erros()}`);
  }
}

export interface OpcoesDoPrograma {
  // The demonstration (data in memory) instead of a fresh data folder.
  demonstracao?: boolean;
  // The public lookups answered by this fake.
  consultas?: ConsultaFalsa;
  // The NF-e distribution service answered by this fake.
  distribuicao?: DistribuicaoFalsa;
  // The maker's platform answered by this fake (quorvel-plataforma-falsa).
  plataforma?: ConsultaFalsa;
  // The token the driver's human-check window hands over at once (KX_QV_TOKEN_CONFIRMACAO);
  // without it that window waits until it is closed.
  tokenConfirmacao?: string;
  // The release gate open (KX_QV_LIBERAR_RECURSOS=1): the program's gated features and the
  // interface's release switches (through the page flag) are on.
  liberarRecursos?: boolean;
  // A stand-in reference calculator installed beside the "program" (KX_QV_PASTA_PROGRAMA): the
  // fake calculator's script (see testes/apoio/calculadora_falsa_main.cpp). It is launched only
  // with the release gate open.
  calculadora?: unknown;
  // The X screen (a DISPLAY value) the program reaches as the window does (`--tela`): its
  // monitors, input injection, emergency key and screen-sharing peer. Without it the program
  // has no desktop.
  tela?: string;
}

// The calculadora-receita folder the program looks for, with the fake calculator as its Java.
async function instalarCalculadoraFalsa(pasta: string, roteiro: unknown): Promise<void> {
  const raiz = path.join(pasta, 'calculadora-receita');
  await mkdir(path.join(raiz, 'calculadora', 'db'), { recursive: true });
  await mkdir(path.join(raiz, 'jre', 'bin'), { recursive: true });
  await writeFile(path.join(raiz, 'api-regime-geral.jar'), JSON.stringify(roteiro));
  await writeFile(path.join(raiz, 'calculadora', 'db', 'calculadora-pro.db'), 'banco');
  await symlink(
    path.join(pastaDoBuild(), 'quorvel-calculadora-falsa'),
    path.join(raiz, 'jre', 'bin', 'java'),
  );
}

// `quorvel-driver --http 0` on fresh temporary folders (data, vault key, XDG data).
export async function iniciarPrograma(opcoes: OpcoesDoPrograma = {}): Promise<Programa> {
  const temporaria = await mkdtemp(path.join(tmpdir(), 'quorvel-e2e-'));
  const pastaDados = opcoes.demonstracao ? null : path.join(temporaria, 'dados');
  // Nothing of the caller's own settings for the program reaches it.
  const ambiente: NodeJS.ProcessEnv = Object.fromEntries(
    Object.entries(process.env).filter(([nome]) => !nome.startsWith('KX_QV_')),
  );
  ambiente.XDG_CONFIG_HOME = path.join(temporaria, 'config');
  ambiente.XDG_DATA_HOME = path.join(temporaria, 'dados-xdg');
  if (pastaDados) ambiente.KX_QV_PASTA_DADOS = pastaDados;
  if (opcoes.demonstracao) ambiente.KX_QV_DEMO = '1';
  if (opcoes.consultas) {
    ambiente.KX_QV_URL_CEP = opcoes.consultas.endereco;
    ambiente.KX_QV_URL_CNPJ = opcoes.consultas.endereco;
  }
  if (opcoes.distribuicao) ambiente.KX_QV_URL_DISTRIBUICAO = opcoes.distribuicao.endereco;
  if (opcoes.plataforma) {
    ambiente.KX_QV_URL_PLATAFORMA = opcoes.plataforma.endereco;
    ambiente.KX_QV_CHAVE_PLATAFORMA = 'chave-de-teste';
  }
  if (opcoes.tokenConfirmacao) ambiente.KX_QV_TOKEN_CONFIRMACAO = opcoes.tokenConfirmacao;
  // One file of extra trust anchors: the authorities of the fakes, together when there are more.
  const autoridades = [opcoes.consultas?.ca, opcoes.distribuicao?.ca, opcoes.plataforma?.ca].filter(
    (ca): ca is string => ca !== undefined,
  );
  if (autoridades.length === 1) {
    ambiente.KX_QV_CA_EXTRA = autoridades[0];
  } else if (autoridades.length > 1) {
    ambiente.KX_QV_CA_EXTRA = path.join(temporaria, 'autoridades.pem');
    const pems = await Promise.all(autoridades.map((ca) => readFile(ca, 'utf8')));
    await writeFile(ambiente.KX_QV_CA_EXTRA, pems.join('\n'));
  }
  if (opcoes.liberarRecursos) ambiente.KX_QV_LIBERAR_RECURSOS = '1';
  if (opcoes.tela) ambiente.DISPLAY = opcoes.tela;
  if (opcoes.calculadora !== undefined) {
    ambiente.KX_QV_PASTA_PROGRAMA = path.join(temporaria, 'programa');
    await instalarCalculadoraFalsa(ambiente.KX_QV_PASTA_PROGRAMA, opcoes.calculadora);
  }

  const nome = opcoes.demonstracao ? 'quorvel-driver (demonstração)' : 'quorvel-driver';
  const lancar = async () => {
    const processo = await iniciarProcesso(
      path.join(pastaDoBuild(), 'quorvel-driver'),
      ['--http', '0', ...(opcoes.tela ? ['--tela'] : [])],
      ambiente,
      nome,
    );
    const { http, token, entrada } = JSON.parse(processo.primeiraLinha) as {
      http: string;
      token: string;
      entrada: string;
    };
    return { processo, endereco: http, token, entrada };
  };
  let atual: Awaited<ReturnType<typeof lancar>>;
  try {
    atual = await lancar();
  } catch (erro) {
    await rm(temporaria, { recursive: true, force: true });
    throw erro;
  }

  async function chamar(comando: string, args: Record<string, unknown> = {}): Promise<Envelope> {
    const resposta = await fetch(new URL('/comando', atual.endereco), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${atual.token}` },
      body: JSON.stringify({ comando, args }),
    });
    if (!resposta.ok) throw new Error(`${comando}: HTTP ${resposta.status}`);
    return (await resposta.json()) as Envelope;
  }

  return {
    get endereco() {
      return atual.endereco;
    },
    get token() {
      return atual.token;
    },
    get entrada() {
      return atual.entrada;
    },
    pastaDados,
    chamar,
    async valor<T>(comando: string, args: Record<string, unknown> = {}) {
      const envelope = await chamar(comando, args);
      if ('erro' in envelope) throw new Error(`${comando} recusado: ${String(envelope.erro)}`);
      return envelope.ok as T;
    },
    async reiniciar() {
      await encerrarProcesso(atual.processo, nome);
      atual = await lancar();
    },
    async encerrar() {
      try {
        await encerrarProcesso(atual.processo, nome);
      } finally {
        await rm(temporaria, { recursive: true, force: true });
      }
    },
  };
}

// Starts a fake service of the build folder, which says on its first line where it serves.
async function iniciarServicoFalso<T extends object>(
  nome: string,
): Promise<T & { encerrar(): Promise<void> }> {
  const processo = await iniciarProcesso(
    path.join(pastaDoBuild(), nome),
    [],
    { ...process.env },
    nome,
  );
  const linha = JSON.parse(processo.primeiraLinha) as T;
  return { ...linha, encerrar: () => encerrarProcesso(processo, nome) };
}

// `quorvel-consulta-falsa`: the CEP and CNPJ services with canned answers, over HTTPS.
export function iniciarConsultaFalsa(): Promise<ConsultaFalsa> {
  return iniciarServicoFalso<Omit<ConsultaFalsa, 'encerrar'>>('quorvel-consulta-falsa');
}

// `quorvel-plataforma-falsa`: the maker's platform with canned answers, over HTTPS (see
// testes/apoio/plataforma_falsa_main.cpp; the sign-in code 123456 is the right one).
export function iniciarPlataformaFalsa(): Promise<ConsultaFalsa> {
  return iniciarServicoFalso<Omit<ConsultaFalsa, 'encerrar'>>('quorvel-plataforma-falsa');
}

// `quorvel-distribuicao-falsa`: the NF-e distribution service with canned replies, over HTTPS
// with a client certificate.
export function iniciarDistribuicaoFalsa(): Promise<DistribuicaoFalsa> {
  return iniciarServicoFalso<Omit<DistribuicaoFalsa, 'encerrar'>>('quorvel-distribuicao-falsa');
}
