import { describe, expect, it } from 'vitest';

import { montar } from '../teste/montar';
import { modulosQr, QrCodePix } from './QrCodePix';

describe('QR Code do PIX', () => {
  it('usa o menor tamanho que cabe o texto, contando os bytes em UTF-8', () => {
    // Version 1 with correction M holds 14 bytes.
    expect(modulosQr('a'.repeat(14))).toHaveLength(21);
    expect(modulosQr('a'.repeat(15))).toHaveLength(25);
    expect(modulosQr('a'.repeat(13) + 'ã')).toHaveLength(25);
  });

  it('desenha com zona livre de quatro módulos, no tamanho pedido e com nome', async () => {
    const caixa = await montar(<QrCodePix texto={'a'.repeat(14)} tamanho={150} />);
    const svg = caixa.querySelector('svg')!;
    expect(svg.getAttribute('aria-label')).toBe('QR Code do PIX');
    expect(svg.getAttribute('width')).toBe('150');
    expect(svg.getAttribute('viewBox')).toBe('0 0 29 29');
    // The first dark module (corner of the position pattern) starts after the quiet zone.
    expect(svg.querySelector('path')!.getAttribute('d')!.startsWith('M4 4h1v1h-1z')).toBe(true);
  });

  it('tem 200 pixels quando o tamanho não é dado', async () => {
    const caixa = await montar(<QrCodePix texto="00020126" />);
    expect(caixa.querySelector('svg')!.getAttribute('height')).toBe('200');
  });
});
