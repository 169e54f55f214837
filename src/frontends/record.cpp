// PROVISIONAL: replaced by the record frontend.
#include "frontends/frontends.h"

namespace ag {

std::unique_ptr<Host> make_record_host(const Options&, std::string& error) {
  error = "the record frontend is not available in this build; use --headless";
  return nullptr;
}

}  // namespace ag
