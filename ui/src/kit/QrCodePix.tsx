import qrcode from 'qrcode-generator';
import { useMemo } from 'react';

const ZONA_LIVRE = 4;

// Os bytes do texto em UTF-8 (o leitor do gerador guarda só o byte baixo de cada caractere).
qrcode.stringToBytes = (texto: string) => Array.from(new TextEncoder().encode(texto));

// Os módulos escuros do código (linhas de `true`/`false`), no menor tamanho que cabe o texto,
// correção de erro M, modo byte.
export function modulosQr(texto: string): boolean[][] {
  const codigo = qrcode(0, 'M');
  codigo.addData(texto, 'Byte');
  codigo.make();
  const n = codigo.getModuleCount();
  return Array.from({ length: n }, (_, linha) =>
    Array.from({ length: n }, (_, coluna) => codigo.isDark(linha, coluna)),
  );
}

// QR Code de um PIX copia-e-cola, em vetor, com zona livre de quatro módulos sobre branco.
export function QrCodePix({ texto, tamanho = 200 }: { texto: string; tamanho?: number }) {
  const { lado, caminho } = useMemo(() => {
    const modulos = modulosQr(texto);
    const partes: string[] = [];
    modulos.forEach((linha, y) =>
      linha.forEach((escuro, x) => {
        if (escuro) partes.push(`M${x + ZONA_LIVRE} ${y + ZONA_LIVRE}h1v1h-1z`);
      }),
    );
    return { lado: modulos.length + 2 * ZONA_LIVRE, caminho: partes.join('') };
  }, [texto]);
  return (
    <svg
      role="img"
      aria-label="QR Code do PIX"
      width={tamanho}
      height={tamanho}
      viewBox={`0 0 ${lado} ${lado}`}
      shapeRendering="crispEdges"
    >
      <rect width={lado} height={lado} fill="#ffffff" />
      <path d={caminho} fill="#000000" />
    </svg>
  );
}
