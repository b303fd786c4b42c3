// The sentences of the interface that name the operating system the program runs on: the example
// of a full folder in the backup settings, the office network's notes on starting with the
// system, its network prompt and its firewall, the seal alert's note on a reinstalled system, and
// remote support's emergency key. Each has a Windows form and a Linux form, kept side by side
// here; the build picks the one of the system it targets (VITE_QV_SISTEMA, "windows" or
// "linux"; Linux when unset). The back end keeps its own copy (app/servicos/textos_sistema.hpp).

export interface TextosSistema {
  // Placeholder of the extra backup folder.
  exemploPastaExtra: string;
  // Card "Este computador é o servidor do escritório", after its first sentence.
  avisoRedeAoLigar: string;
  // The server's note on starting with the session and the tray.
  servidorLigaJunto: string;
  // Warning of a network marked public: the text before "Privada" (in bold) and its end.
  redePublicaComoResolver: string;
  // The rule is present.
  firewallLiberado: string;
  // The rule is missing: the box beside "Liberar no firewall".
  firewallFalta: string;
  // Success message of "Liberar no firewall".
  firewallLiberadoAgora: string;
  // The seal alert: when the users' protection was made anew on this computer.
  protecaoRefeita: string;
  // Remote support's emergency key, as its keys are named ("Ctrl", "Alt", "Shift", then the key),
  // joined by "+"; the page also takes the same combination itself (ehTeclaDeEmergencia).
  teclaEmergencia: string;
}

export const TEXTOS_WINDOWS: TextosSistema = {
  exemploPastaExtra: 'ex.: E:\\Backup Quorvel',
  avisoRedeAoLigar:
    'O Windows pode perguntar se permite o acesso à rede: responda Permitir, só em redes privadas.',
  servidorLigaJunto:
    'O servidor liga junto com o Windows. Ao fechar a janela, ele continua funcionando no ícone ao lado do relógio (para desligar de vez: clique com o botão direito no ícone › Sair).',
  redePublicaComoResolver:
    'No Windows, abra Configurações › Rede e Internet › a rede do escritório › Perfil de rede e escolha',
  firewallLiberado: 'Firewall do Windows: liberado para o Quorvel só em redes privadas.',
  firewallFalta:
    'Falta liberar o Quorvel no Firewall do Windows (só para redes privadas). O Windows vai pedir a confirmação de Administrador uma vez.',
  firewallLiberadoAgora: 'Firewall liberado só para redes privadas.',
  protecaoRefeita:
    'A proteção dos usuários foi refeita neste computador (normal só se o Windows foi reinstalado ou se um backup foi restaurado em outro computador).',
  teclaEmergencia: 'Ctrl+Alt+F12',
};

// Linux firewalls (firewalld, ufw) open the server's port and ask for the administrator's
// password through the system's own prompt (pkexec); they know no private network of their own.
export const TEXTOS_LINUX: TextosSistema = {
  exemploPastaExtra: 'ex.: /media/backup/Quorvel',
  avisoRedeAoLigar:
    'Se o firewall estiver ligado, libere o Quorvel nele depois de ligar o servidor: o sistema pede a senha de administrador.',
  servidorLigaJunto:
    'O servidor liga junto com a sessão. Ao fechar a janela, ele continua funcionando no ícone ao lado do relógio (para desligar de vez: clique com o botão direito no ícone › Sair).',
  redePublicaComoResolver:
    'No firewall do sistema, ponha a rede do escritório numa zona privada (home, work ou internal) e escolha',
  firewallLiberado: 'Firewall: liberado para o Quorvel na porta do servidor.',
  firewallFalta:
    'Falta liberar o Quorvel no firewall deste computador (a porta do servidor). O sistema vai pedir a senha de administrador uma vez.',
  firewallLiberadoAgora: 'Firewall liberado para o Quorvel.',
  protecaoRefeita:
    'A proteção dos usuários foi refeita neste computador (normal só se o sistema foi reinstalado ou se um backup foi restaurado em outro computador).',
  // Ctrl+Alt+F1…F12 switch to a text console in Debian's keymap: the X server takes them itself.
  teclaEmergencia: 'Ctrl+Shift+F12',
};

export function textosDoSistema(sistema: string | undefined): TextosSistema {
  return sistema === 'windows' ? TEXTOS_WINDOWS : TEXTOS_LINUX;
}

// The texts of the system this interface was built for.
export const TEXTOS_SISTEMA = textosDoSistema(import.meta.env.VITE_QV_SISTEMA);

// Whether a key press is the emergency key named `nome` ("Ctrl+Shift+F12"): the named modifiers
// held and the key itself; other modifiers don't count.
export function ehTeclaDeEmergencia(
  evento: Pick<KeyboardEvent, 'ctrlKey' | 'altKey' | 'shiftKey' | 'key'>,
  nome: string = TEXTOS_SISTEMA.teclaEmergencia,
): boolean {
  const partes = nome.split('+');
  const tecla = partes.pop();
  const segura = { Ctrl: evento.ctrlKey, Alt: evento.altKey, Shift: evento.shiftKey };
  return (
    evento.key === tecla &&
    partes.every((parte) => segura[parte as keyof typeof segura] === true)
  );
}
