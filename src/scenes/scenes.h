#pragma once
// The seven scenes. Each runs its set-up and frame loop on the show's
// machine and returns false when an Esc poll ended the show.
#include "driver/show.h"

namespace ag {

bool bolts(Show& show);
bool terrain(Show& show);
bool globe(Show& show);
bool cardflip(Show& show);
bool drift(Show& show);
bool spiral(Show& show);
bool noise_reveal(Show& show);

}  // namespace ag
