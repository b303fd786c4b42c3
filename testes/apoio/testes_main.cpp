// The entry point of every test program: the process-wide set-up the program itself makes
// before any thread exists (OpenSSL's providers), then GoogleTest/GoogleMock.
#include <gmock/gmock.h>

#include "integracoes/provedores_openssl.hpp"

int main(int argc, char** argv) {
    quorvel::integracoes::carregar_provedores_openssl();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
