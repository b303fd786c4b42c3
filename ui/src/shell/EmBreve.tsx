// Placeholder of a screen that hasn't arrived in this version yet.
export function EmBreve({ titulo }: { titulo: string }) {
  return (
    <div data-testid="tela-em-breve">
      <h1 className="font-titulo text-[24px] font-bold text-foreground">{titulo}</h1>
      <p className="mt-2 text-[14px] text-muted-foreground">
        Esta tela chega numa próxima versão do Quorvel.
      </p>
    </div>
  );
}
