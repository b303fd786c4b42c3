// A running quorvel-driver for tests that use the program from outside: it is started from the
// build folder (QV_BUILD, set by ctest) with the arguments and environment a test chooses, takes
// request lines on its standard input and gives back its reply lines and, once it has ended, its
// exit code and what it wrote to standard error. Replies are parsed with nlohmann::json.
//
// Reading waits at most the given time and throws std::runtime_error on a time-out or when the
// driver has ended, so a broken driver fails the test instead of hanging it. One fixture per
// test; not shared by threads.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::testes {

// The folder the tests were built in (QV_BUILD), where quorvel and quorvel-driver are.
std::filesystem::path pasta_da_compilacao();

// The environment for a started program: this process's, with `mudar` applied (a value of
// std::nullopt removes the variable).
std::vector<std::string> ambiente_com(
    const std::map<std::string, std::optional<std::string>>& mudar);

class Driver {
  public:
    // Starts build/quorvel-driver with `argumentos` (after its path) and `ambiente`
    // ("NOME=valor" entries; by default this process's environment).
    explicit Driver(std::vector<std::string> argumentos = {},
                    std::optional<std::vector<std::string>> ambiente = std::nullopt);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Writes one line (a newline is added).
    void enviar(const std::string& linha);
    // Sends {"id":id,"comando":comando,"args":args} (args left out when null).
    void enviar(const nlohmann::json& id, const std::string& comando,
                const nlohmann::json& args = nullptr);
    // The next reply line as JSON (keys sorted) or as it was written.
    nlohmann::json receber(std::chrono::milliseconds espera = std::chrono::seconds(20));
    std::string receber_linha(std::chrono::milliseconds espera = std::chrono::seconds(20));
    // Sends one request and returns its reply line exactly as written.
    std::string chamar_texto(const std::string& comando, const nlohmann::json& args = nullptr);
    // Sends one request and waits for its reply (the only one outstanding).
    nlohmann::json chamar(const std::string& comando, const nlohmann::json& args = nullptr);

    // The driver's process id (for reading its memory use from /proc).
    pid_t pid() const { return pid_; }
    // The most memory the driver's process has held so far (VmHWM), in bytes.
    std::size_t pico_de_memoria() const;
    // Closes the driver's input.
    void fechar_entrada();
    // Waits for the driver to end (closing its input first); its exit code, or -signal.
    int esperar_fim(std::chrono::milliseconds espera = std::chrono::seconds(30));
    // Standard error so far (complete after esperar_fim).
    const std::string& erros();
    // Waits until standard error holds `trecho` (reply lines that come meanwhile are kept for
    // receber); false when the driver ended or `espera` passed first.
    bool esperar_erro(std::string_view trecho,
                      std::chrono::milliseconds espera = std::chrono::minutes(2));
    // Every line it wrote after the last receber(), up to its end (after esperar_fim).
    std::vector<std::string> linhas_restantes();

  private:
    void ler_disponivel(std::chrono::milliseconds espera);

    pid_t pid_ = -1;
    int entrada_ = -1;
    int saida_ = -1;
    int erro_ = -1;
    std::string buffer_saida_;
    std::string buffer_erro_;
    std::optional<int> codigo_;
    int proximo_id_ = 1;
};

// A new office in a started driver: the store named "Escritório" and its owner "ana" (name
// "Ana Souza", password "senha-do-socio") created; throws std::runtime_error when refused.
void instalar_escritorio(Driver& driver);

}  // namespace quorvel::testes
