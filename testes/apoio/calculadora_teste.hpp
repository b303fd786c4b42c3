// Test fixtures for the reference calculator: a stand-in installation (the calculadora-receita
// folder with a jar, a database and a "Java runtime" that is the fake calculator program, whose
// script is the jar's content), and a way to mark a state's calculator ready on a port, as a
// successful start would. One fixture per test; not shared by threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/estado/estado_calculadora.hpp"

namespace quorvel::testes {

// Makes `pasta`/calculadora-receita with every item of an installation; `roteiro` is the fake
// calculator's script (see testes/apoio/calculadora_falsa_main.cpp). Returns that folder.
std::filesystem::path instalar_calculadora_falsa(const std::filesystem::path& pasta,
                                                 const std::string& roteiro = "{}");

// Records the calculator as ready, answering on `porta`, with version text `versao`.
void marcar_calculadora_pronta(base::Trava<app::RegistroCalculadora>& registro, std::uint16_t porta,
                               std::string versao = "1.2 / 2025.10");

}  // namespace quorvel::testes
