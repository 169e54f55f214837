#include "scenes/scenes.h"

namespace ag {

bool noise_reveal(Show&) { return true; }

}  // namespace ag
