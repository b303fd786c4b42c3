// OpenSSL's algorithm providers for the whole process. A1 certificate files exported by older
// tools protect their certificates with 40-bit RC2, which OpenSSL 3 keeps in its "legacy"
// provider; loading that provider alone would switch the "default" one off for the process (TLS
// and digests would then fail), so both are loaded, together, once.
//
// Call carregar_provedores_openssl() at process start, before any other thread exists (the
// program's and the test programs' entry points do); later calls do nothing.
#pragma once

namespace quorvel::integracoes {

// Loads the "default" and "legacy" providers; false when either is missing from this system.
bool carregar_provedores_openssl();

}  // namespace quorvel::integracoes
