// A stand-in for the DANFSe generator, for the browser tests only: a Go WebAssembly module that,
// like the real one, announces itself as the global danfseWasm and answers gerarPdf with a JSON
// request text. It answers a small PDF naming the note's key, an error when the XML holds
// "RECUSAR-DANFSE", and bytes that are not a PDF when it holds "NAO-PDF".
package main

import (
	"encoding/base64"
	"encoding/json"
	"strings"
	"syscall/js"
)

type pedido struct {
	Xml     string `json:"xml"`
	Stc     int    `json:"stc"`
	Canhoto bool   `json:"canhoto"`
}

func gerarPdf(_ js.Value, argumentos []js.Value) interface{} {
	var p pedido
	if len(argumentos) < 1 || json.Unmarshal([]byte(argumentos[0].String()), &p) != nil {
		return map[string]interface{}{"error": "pedido ilegível"}
	}
	if strings.Contains(p.Xml, "RECUSAR-DANFSE") {
		return map[string]interface{}{"error": "XML sem o grupo infNFSe"}
	}
	conteudo := "%PDF-1.4\n% DANFSe de teste\n"
	if strings.Contains(p.Xml, "NAO-PDF") {
		conteudo = "<html>não é PDF</html>"
	}
	conteudo += "stc=" + string(rune('0'+p.Stc))
	if p.Canhoto {
		conteudo += " canhoto"
	}
	conteudo += "\n%%EOF\n"
	return map[string]interface{}{"pdf": base64.StdEncoding.EncodeToString([]byte(conteudo))}
}

func main() {
	js.Global().Set("danfseWasm", map[string]interface{}{
		"ready":    true,
		"gerarPdf": js.FuncOf(gerarPdf),
	})
	select {}
}
