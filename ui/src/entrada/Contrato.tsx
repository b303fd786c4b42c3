import { VERSAO_CONTRATO } from '../api/gestao';
import { Dialogo } from '../kit/Dialogo';
import { estilos } from '../kit/estilos';

const clausulas: readonly [string, string][] = [
  [
    'Licença de uso',
    'A Telmaris concede ao escritório o direito de instalar e usar o Quorvel nos computadores do ' +
      'escritório, para o seu próprio trabalho. O programa não pode ser revendido, alugado nem ' +
      'modificado.',
  ],
  [
    'Os dados são do escritório',
    'Clientes, obrigações, notas, honorários e tudo o que o escritório cadastra ficam no ' +
      'computador do escritório e pertencem a ele. A Telmaris só recebe dados quando o escritório ' +
      'liga o backup na nuvem ou aceita um atendimento do suporte remoto.',
  ],
  [
    'Senhas e acessos',
    'Cada pessoa da equipe usa o seu próprio usuário e guarda a sua senha. O sócio responde pelos ' +
      'acessos que dá à equipe. A Telmaris nunca pede senhas nem códigos por telefone ou WhatsApp.',
  ],
  [
    'Cálculos e prazos',
    'Os cálculos, prazos e simulações do programa ajudam o trabalho do escritório, mas não ' +
      'substituem a conferência do profissional responsável nem a legislação em vigor.',
  ],
  [
    'Backup',
    'O escritório deve manter backups em dia. A Telmaris não responde por dados perdidos em ' +
      'computadores sem backup.',
  ],
  [
    'Atualizações e suporte',
    'O programa procura atualizações e as instala depois de um backup de segurança. O suporte ' +
      'atende pelo WhatsApp da Telmaris.',
  ],
];

// The licence agreement of the version the partner accepts at installation.
export function Contrato({ aoFechar }: { aoFechar: () => void }) {
  return (
    <Dialogo
      rotulo="Contrato de licença"
      largura={600}
      aoFechar={aoFechar}
      testid="contrato"
      cabecalho={
        <>
          <h2 className="font-titulo text-[18px] font-bold text-foreground">
            Contrato de licença do Quorvel
          </h2>
          <p className="mt-1 text-[12.5px] text-muted-foreground">Versão {VERSAO_CONTRATO}</p>
        </>
      }
      acoes={
        <div className="flex justify-end">
          <button type="button" autoFocus className={estilos.primario} onClick={aoFechar}>
            Fechar
          </button>
        </div>
      }
    >
      <ol className="flex list-decimal flex-col gap-3 pl-5 text-[13.5px] leading-relaxed">
        {clausulas.map(([titulo, texto]) => (
          <li key={titulo}>
            <span className="font-semibold text-foreground">{titulo}. </span>
            {texto}
          </li>
        ))}
      </ol>
    </Dialogo>
  );
}
