#include "dados/erro.hpp"

namespace quorvel::dados {

std::string ErroDados::texto() const {
    switch (tipo_) {
        case Tipo::Abrir:
            return "Não foi possível abrir o banco de dados do escritório.";
        case Tipo::Migrar:
            return "Não foi possível atualizar a estrutura do banco de dados.";
        case Tipo::Consulta:
            return "Erro ao ler ou gravar no banco de dados.";
        case Tipo::Invalido:
            break;
    }
    return "Os dados gravados estão inválidos: " + conteudo_;
}

std::string ErroDados::depuracao() const {
    const char* nome = "Invalido";
    switch (tipo_) {
        case Tipo::Abrir:
            nome = "Abrir";
            break;
        case Tipo::Migrar:
            nome = "Migrar";
            break;
        case Tipo::Consulta:
            nome = "Consulta";
            break;
        case Tipo::Invalido:
            break;
    }
    return std::string(nome) + "(\"" + conteudo_ + "\")";
}

}  // namespace quorvel::dados
