// The service desk's message line, shared by the screen and its tabs: the outcome of an action
// or a refusal, shown above the tabs.

export interface Mensagem {
  tipo: 'ok' | 'erro';
  texto: string;
}
