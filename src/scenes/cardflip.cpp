#include "scenes/scenes.h"

namespace ag {

bool cardflip(Show&) { return true; }

}  // namespace ag
