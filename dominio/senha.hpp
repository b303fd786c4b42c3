// Password hashing: Argon2id (version 19, 19456 KiB, 2 passes, 1 lane, 16-byte salt, 32-byte
// output) written as the standard PHC text, 97 characters:
//   $argon2id$v=19$m=19456,t=2,p=1$<salt in B64>$<hash in B64>
// Checking reads any PHC text of argon2d, argon2i or argon2id, version 16 or 19 (absent: 19),
// with its own costs, salt and output length, so texts written with other settings still
// verify; anything else is simply no match.
//
// No shared state; safe from several threads at once. Each hash or check takes the memory and
// time its text asks for (19 MiB and two passes for the texts written here).
#pragma once

#include <string>
#include <string_view>

#include "base/resultado.hpp"

namespace quorvel::dominio {

// Hashes the password's bytes exactly as given, with a fresh salt from the system's random
// generator. Fails only when the generator or the computation does, with the sentence
// "não foi possível proteger a senha".
Resultado<std::string> gerar_hash_senha(std::string_view senha);

// True when the password matches the stored PHC text; never fails (unreadable is no match).
bool verificar_senha(std::string_view senha, std::string_view hash_guardado);

// A text in the form gerar_hash_senha writes, with an arbitrary salt and output: no known
// password matches it.
extern const std::string_view kHashSenhaSemUsuario;

// Does the work of one check against a text written by gerar_hash_senha, and matches nothing:
// for a login that does not exist, so that it costs the same as one that does.
void verificar_senha_sem_usuario(std::string_view senha);

}  // namespace quorvel::dominio
