#include "app/estado/estado_backup.hpp"

namespace quorvel::app {

void concluir_restauracao(dados::Banco&, const std::filesystem::path&) {}

}  // namespace quorvel::app
