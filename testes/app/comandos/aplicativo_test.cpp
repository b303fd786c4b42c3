#include "app/comandos/aplicativo.hpp"

#include <gtest/gtest.h>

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
    for (const auto& caso : casos)
        EXPECT_EQ(endereco_externo_permitido(caso.url), caso.permitido) << caso.url;
}

}  // namespace
}  // namespace quorvel::app
