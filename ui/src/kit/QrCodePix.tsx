import qrcode from 'qrcode-generator';
import { useMemo } from 'react';

const ZONA_LIVRE = 4;

// The text's bytes in UTF-8 (the generator's reader keeps only each character's low byte).
qrcode.stringToBytes = (texto: string) => Array.from(new TextEncoder().encode(texto));

// The code's dark modules (rows of `true`/`false`), in the smallest size that holds the text,
// error correction M, byte mode.
export function modulosQr(texto: string): boolean[][] {
  const codigo = qrcode(0, 'M');
  codigo.addData(texto, 'Byte');
  codigo.make();
  const n = codigo.getModuleCount();
  return Array.from({ length: n }, (_, linha) =>
    Array.from({ length: n }, (_, coluna) => codigo.isDark(linha, coluna)),
  );
}

// QR Code of a copy-and-paste PIX, as a vector, with a four-module quiet zone on white.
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
