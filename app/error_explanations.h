#pragma once

#include <string>
#include <string_view>

#include "backend/base/error.h"

namespace zelk {

// The explanation the page gives for an error code, in English, filled from
// the error's values: the same words as the page, read from the page's own
// English dictionary (compiled into the program), so that the command line
// and the page never tell a fault differently. Empty for a code the page
// does not explain (or an error without a code).
[[nodiscard]] std::string ExplainInEnglish(std::string_view code, const ErrorValues& values);

// The dictionary key ("causes.…") the page chooses for a code and its values;
// empty for an unknown code. For the tests, which check that every code of the
// table has its text.
[[nodiscard]] std::string ExplanationKey(std::string_view code, const ErrorValues& values);

}  // namespace zelk
