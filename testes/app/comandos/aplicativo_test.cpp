/*
 * Checks the two filters an external link goes through, each with a table of inputs and expected
 * results. The first says whether an address may be opened at all; the second rewrites an e-mail
 * link so that it carries known fields and nothing else. They judge different things: a mailto
 * link to an outside address is refused by the first, yet the second accepts it and cleans its
 * fields.
 */
#include "app/comandos/aplicativo.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvel::app {
namespace {

struct CasoEndereco {
    std::string url;
    bool permitido;
};

TEST(AbrirExterno, ListaDeEnderecosPermitidos) {
    const std::string wa = std::string(kPrefixoWhatsappCurto);
    const std::string api = std::string(kPrefixoWhatsappApi);
    const std::string email = std::string(kEmailContato);
    // Filled with digits to exactly 2048 bytes, the longest address accepted; the case with one
    // more digit is refused.
    std::string longo = wa + std::string(2048 - wa.size(), '1');
    const CasoEndereco casos[] = {
        {wa + "5511999990000?text=Ol%C3%A1%20Quorvel", true},
        {wa + "5511999990000?text=Olá Quorvel", false},  // a literal space
        {api + "phone=5511999990000&text=oi", true},
        {"https://api.whatsapp.com/send", false},
        {email, true},
        {email + "?subject=Quorvel%201.0.0", true},
        {email + ",outro@exemplo.com", false},
        {email + "x", false},
        {"mailto:outro@exemplo.com", false},
        {"http://wa.me/5511999990000", false},
        {"https://WA.ME/5511999990000", false},
        {"https://wa.me.exemplo.com/x", false},
        {"https://exemplo.com/", false},
        {"/home/usuario/backups", false},
        {"file:///etc/passwd", false},
        {"", false},
        {longo, true},
        {longo + "1", false},
        {wa + "1\u00a02", false},  // no-break space
        {wa + "1\u30002", false},  // ideographic space
        {wa + "1\u20282", false},  // line separator
        {wa + "1\t2", false},
        {wa + "1\n", false},
        {wa + "1\x7f", false},
        {wa + "1\u0085", false},
        {wa + "1\u009f", false},
        {wa + "1\u00a9", true},  // an ordinary non-ASCII character
    };
    // The address is printed with a failure, since the loop gives the cases no other name.
    for (const auto& caso : casos)
        EXPECT_EQ(endereco_externo_permitido(caso.url), caso.permitido) << caso.url;
}

// An e-mail link reaches the mail program with the fields a message needs and nothing else: no
// file to attach, however the field's name is written.
TEST(AbrirExterno, LinkDeEmailSoComOsCamposDeUmaMensagem) {
    const std::string email = std::string(kEmailContato);
    // The second value is the link expected back, or none when the input is not taken as an e-mail
    // link, as with https or MAILTO in capitals. Field names are decoded once and lowered before
    // they are compared: "%73ubject" becomes "subject" and stays, while "%2561ttach" becomes
    // "%61ttach", which is no known field, and goes. Repeated fields stay, in their order, and a
    // lone "%" in a value comes out as "%25".
    const std::pair<std::string, std::optional<std::string>> casos[] = {
        {email, email},
        {email + "?", email},
        {email + "?subject=Quorvel%201.0.0", email + "?subject=Quorvel%201.0.0"},
        {email + "?subject=Oi&body=Linha%0D%0ALinha&cc=a@b.com&bcc=c@d.com",
         email + "?subject=Oi&body=Linha%0D%0ALinha&cc=a@b.com&bcc=c@d.com"},
        {email + "?attach=/etc/passwd", email},
        {email + "?subject=Oi&attach=/etc/passwd&body=x", email + "?subject=Oi&body=x"},
        {email + "?Attach=/etc/passwd&ATTACHMENT=%2Fetc%2Fshadow", email},
        {email + "?attachment=file:///etc/passwd&subject=Oi", email + "?subject=Oi"},
        {email + "?%61ttach=/etc/passwd", email},      // "attach", one letter encoded
        {email + "?att%61chment=/etc/passwd", email},  // "attachment"
        {email + "?%2561ttach=/etc/passwd", email},    // decoded once: "%61ttach"
        {email + "?attach%00=/etc/passwd", email},
        {email + "?%zzattach=/etc/passwd", email},  // a broken escape
        {email + "?SUBJECT=Oi&Body=x", email + "?subject=Oi&body=x"},
        {email + "?%73ubject=Oi", email + "?subject=Oi"},  // "subject", one letter encoded
        {email + "?to=outro@exemplo.com&subject=Oi", email + "?subject=Oi"},
        {email + "?subject=um&subject=dois&attach=a&attach=b", email + "?subject=um&subject=dois"},
        {email + "?cc=a@b.com&cc=c@d.com", email + "?cc=a@b.com&cc=c@d.com"},
        {email + "?&&subject=Oi&", email + "?subject=Oi"},
        {email + "?subject", email + "?subject="},
        // A fragment is no field: it never reaches the mail program.
        {email + "?subject=Oi#attach=/etc/passwd", email + "?subject=Oi"},
        {email + "#?attach=/etc/passwd", email},
        // What could read as another field or a separator inside a value is encoded.
        {email + "?subject=a;attach=/etc/passwd", email + "?subject=a%3Battach%3D/etc/passwd"},
        {email + "?body=a=b", email + "?body=a%3Db"},
        {email + "?body=100%&subject=%E2%80%A6", email + "?body=100%25&subject=%E2%80%A6"},
        {email + "?body=ol\u00e1\"<>", email + "?body=ol%C3%A1%22%3C%3E"},
        {"mailto:cliente@exemplo.com.br?subject=Documentos&body=Ol%C3%A1&attach=~/.ssh/id_rsa",
         "mailto:cliente@exemplo.com.br?subject=Documentos&body=Ol%C3%A1"},
        {"mailto:?body=x&attach=y", "mailto:?body=x"},
        {"https://wa.me/5511?attach=x", std::nullopt},
        {"MAILTO:a@b.com", std::nullopt},
    };
    // The results are optionals, so a link where none is expected fails just as a different link
    // does.
    for (const auto& [url, esperado] : casos)
        EXPECT_EQ(link_email_para_o_sistema(url), esperado) << url;
}

}  // namespace
}  // namespace quorvel::app
