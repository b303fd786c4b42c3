// Test fixture for restores: archives made from chosen database images with a manifest altered
// at will, the image of a live database, an image that opens but fails the integrity check, and
// the names of the staging files found in a folder. Plain functions; one test at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "backup/formato.hpp"
#include "dados/banco.hpp"

namespace quorvel::testes {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a consistent copy of the database (VACUUM INTO a file of `pasta`).
Bytes imagem_do_banco(dados::Banco& banco, const std::filesystem::path& pasta);

// A database that opens but fails PRAGMA integrity_check (an index over another table's pages).
Bytes imagem_danificada(const std::filesystem::path& pasta);

// The manifest the program writes for this image and key (the program's schema).
backup::Manifesto manifesto_para(const Bytes& imagem, const backup::Chave& chave);

// Writes the archive of `imagem` sealed with `chave` under `manifesto`.
void gravar_backup(const std::filesystem::path& arquivo, const Bytes& imagem,
                   const backup::Chave& chave, const backup::Manifesto& manifesto);

// Scripts that change an office database in ways only its structure shows: a trigger planted on
// the audit log that makes every user a partner, and the audit log's protective triggers replaced
// by same-named ones that never fire.
extern const std::string_view kGatilhoPlantado;
extern const std::string_view kGatilhosQueNuncaDisparam;

// The script that leaves `clientes` of the database file `banco` with its name and only the column
// `id`, the indexes and triggers on it remade under their own names.
std::string sql_clientes_de_uma_coluna(const std::filesystem::path& banco);

// Runs `sql` on the database file `arquivo`; throws std::runtime_error when it fails.
void alterar_banco(const std::filesystem::path& arquivo, std::string_view sql);

// Name -> content of the files of `pasta` whose names begin with "loja.db.restaurar".
std::map<std::string, std::string> arquivos_da_restauracao(const std::filesystem::path& pasta);

}  // namespace quorvel::testes
