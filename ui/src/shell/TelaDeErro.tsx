import { MarcaQuorvel } from '../kit/MarcaQuorvel';
import { NUMERO_SUPORTE } from '../suporte';

// Opening failed: the failure's text and the advice to close and open the program again.
export function TelaDeErro({ mensagem }: { mensagem: string }) {
  return (
    <div className="flex h-full items-center justify-center p-8">
      <div role="alert" data-testid="tela-erro" className="max-w-[520px] text-center">
        <div className="mb-4 flex justify-center">
          <MarcaQuorvel tamanho={28} />
        </div>
        <h1 className="font-titulo text-[20px] font-bold text-foreground">{mensagem}</h1>
        <p className="mt-2 text-[14px] text-muted-foreground">
          Feche e abra o programa. Se continuar, chame o suporte: {NUMERO_SUPORTE}
        </p>
      </div>
    </div>
  );
}
