#pragma once

#include <memory>

#include "backend/domain/ports/speech_engines.h"

namespace zelk::infrastructure::external {

// The speech synthesiser linked into the program (eSpeak NG): it speaks
// English and the many other languages it has rules for, with no server and
// nothing to download; its Japanese is a last resort.
std::shared_ptr<domain::external::BuiltinVoice> NewBuiltinVoice();

}  // namespace zelk::infrastructure::external
