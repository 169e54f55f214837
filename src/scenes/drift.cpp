#include "scenes/scenes.h"

namespace ag {

bool drift(Show&) { return true; }

}  // namespace ag
