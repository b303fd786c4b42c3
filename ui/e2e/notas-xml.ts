// Fiscal XML made by the browser tests themselves: an NF-e (model 55) and a national NFS-e, with
// their access keys and the IBS/CBS group, enough for the vault to import them.

function zeros(numero: number, largura: number): string {
  return String(numero).padStart(largura, '0');
}

// Modulo-11 check digit of 43 key characters (weights 2..9 from the right).
function digito(primeiras43: string): string {
  let soma = 0;
  let peso = 2;
  for (let i = primeiras43.length - 1; i >= 0; i--) {
    soma += (primeiras43.charCodeAt(i) - 48) * peso;
    peso = peso === 9 ? 2 : peso + 1;
  }
  const resto = soma % 11;
  return String(resto < 2 ? 0 : 11 - resto);
}

export function chaveNfe(emitente: string, numero: number): string {
  const chave = `352603${emitente}55${zeros(1, 3)}${zeros(numero, 9)}112345678`;
  return chave + digito(chave);
}

const grupoIbsCbs =
  '<IBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib><gIBSCBS><vBC>100.00</vBC>' +
  '<gIBSUF><pIBSUF>0.1000</pIBSUF><vIBSUF>0.10</vIBSUF></gIBSUF>' +
  '<gIBSMun><pIBSMun>0.0000</pIBSMun><vIBSMun>0.00</vIBSMun></gIBSMun>' +
  '<gCBS><pCBS>0.9000</pCBS><vCBS>0.90</vCBS></gCBS></gIBSCBS></IBSCBS>';

export interface Nfe {
  emitente: string;
  destinatario: string;
  numero: number;
  dhEmi?: string;
}

export function xmlNfe(n: Nfe): string {
  const chave = chaveNfe(n.emitente, n.numero);
  return (
    '<?xml version="1.0" encoding="UTF-8"?>' +
    `<NFe xmlns="http://www.portalfiscal.inf.br/nfe"><infNFe versao="4.00" Id="NFe${chave}">` +
    `<ide><cUF>35</cUF><mod>55</mod><serie>1</serie><nNF>${n.numero}</nNF>` +
    `<dhEmi>${n.dhEmi ?? '2026-03-10T10:00:00-03:00'}</dhEmi><cMunFG>3509502</cMunFG></ide>` +
    `<emit><CNPJ>${n.emitente}</CNPJ><xNome>Emitente de Teste Ltda</xNome>` +
    '<enderEmit><cMun>3550308</cMun><UF>SP</UF></enderEmit><CRT>3</CRT></emit>' +
    `<dest><CNPJ>${n.destinatario}</CNPJ><xNome>Comprador de Teste Ltda</xNome></dest>` +
    '<det nItem="1"><prod><xProd>Produto de teste</xProd><vProd>100.00</vProd>' +
    `<NCM>10063021</NCM><CFOP>5102</CFOP></prod><imposto>${grupoIbsCbs}</imposto></det>` +
    '<total><ICMSTot><vNF>100.00</vNF></ICMSTot></total></infNFe></NFe>'
  );
}

export interface Nfse {
  prestador: string;
  tomador: string;
  numero: number;
  // Text the stand-in DANFSe generator reacts to, carried in the service description.
  marca?: string;
}

export function chaveNfse(prestador: string, numero: number): string {
  return `350950221${prestador}${zeros(numero, 13)}12345678901234`;
}

export function xmlNfse(n: Nfse): string {
  const chave = chaveNfse(n.prestador, n.numero);
  return (
    '<NFSe xmlns="http://www.sped.fazenda.gov.br/nfse" versao="1.00">' +
    `<infNFSe Id="NFS${chave}"><cLocIncid>3509502</cLocIncid><nNFSe>${n.numero}</nNFSe>` +
    `<emit><CNPJ>${n.prestador}</CNPJ><xNome>Prestador de Teste Ltda</xNome></emit>` +
    '<IBSCBS><valores><vBC>1500.00</vBC><uf><pIBSUF>0.1000</pIBSUF></uf>' +
    '<mun><pIBSMun>0.0000</pIBSMun></mun><fed><pCBS>0.9000</pCBS></fed></valores>' +
    '<totCIBS><gIBS><gIBSUFTot><vIBSUF>1.50</vIBSUF></gIBSUFTot><gIBSMunTot>' +
    '<vIBSMun>0.00</vIBSMun></gIBSMunTot></gIBS><gCBS><vCBS>13.50</vCBS></gCBS></totCIBS>' +
    '</IBSCBS><DPS versao="1.00"><infDPS Id="DPS1"><tpAmb>2</tpAmb>' +
    '<dhEmi>2026-03-05T09:30:00-03:00</dhEmi><serie>900</serie><dCompet>2026-03-01</dCompet>' +
    `<tpEmit>1</tpEmit><cLocEmi>3509502</cLocEmi><prest><CNPJ>${n.prestador}</CNPJ>` +
    '<xNome>Prestador de Teste Ltda</xNome><regTrib><opSimpNac>1</opSimpNac>' +
    '<regApIBSCBSSN>1</regApIBSCBSSN></regTrib></prest>' +
    `<toma><CNPJ>${n.tomador}</CNPJ><xNome>Tomador de Teste Ltda</xNome></toma>` +
    `<serv><cServ><xDescServ>Serviço de teste ${n.marca ?? ''}</xDescServ>` +
    '<cTribNac>010501</cTribNac><cNBS>115011000</cNBS></cServ></serv>' +
    '<valores><vServPrest><vServ>1500.00</vServ></vServPrest></valores>' +
    '<IBSCBS><valores><trib><gIBSCBS><CST>000</CST><cClassTrib>000001</cClassTrib>' +
    '</gIBSCBS></trib></valores></IBSCBS></infDPS></DPS></infNFSe></NFSe>'
  );
}
