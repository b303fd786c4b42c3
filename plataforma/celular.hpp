// The partner's Brazilian mobile number in its two forms: the platform form ("+55" followed by
// two area-code digits, neither 0, and nine digits beginning with 9), sent to the platform and
// kept in the account session, and the display form "(11) 98765-4321". Pure functions; safe
// from several threads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::plataforma {

// The platform form of a number typed in any layout (with or without the country code 55),
// or none when it is not a valid mobile number.
std::optional<std::string> normalizar_celular(std::string_view texto);

// The display form of a text holding 11 digits (13 beginning with 55); any other text is given
// back unchanged. The digits themselves are not checked.
std::string formatar_celular(std::string_view texto);

}  // namespace quorvel::plataforma
