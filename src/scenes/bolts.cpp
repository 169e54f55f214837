#include "scenes/scenes.h"

namespace ag {

bool bolts(Show&) { return true; }

}  // namespace ag
