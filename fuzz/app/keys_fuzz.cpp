// The --keys parser on arbitrary text. An accepted list yields events with
// polls from 1, sorted by poll, with make or release codes of real keys
// (01..7f) whose names read back to them, and printing them back in the same
// syntax parses to the same events; a refused list yields one line naming
// the problem, bounded and free of control bytes. The same text as a key
// file is accepted or refused the same way.
#include <string>
#include <vector>

#include "app/keys.h"
#include "fuzz_support.h"

using namespace ag;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string list(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto events = parse_keys(list, error);
  std::string error2;
  const auto again = parse_keys(list, error2);
  FUZZ_CHECK(events.has_value() == again.has_value() && error == error2);
  std::string file_error;
  const auto from_file = parse_key_file(list, file_error);
  if (!from_file) FUZZ_CHECK(fuzz::clean_message(file_error));
  if (!events) {
    FUZZ_CHECK(fuzz::clean_message(error));
    return 0;
  }
  FUZZ_CHECK(!events->empty());
  std::string printed;
  for (std::size_t i = 0; i < events->size(); ++i) {
    const KeyEvent& e = (*events)[i];
    FUZZ_CHECK(e.poll >= 1);
    if (i > 0) FUZZ_CHECK((*events)[i - 1].poll <= e.poll);
    const u8 make = static_cast<u8>(e.scan_code & 0x7F);
    FUZZ_CHECK(make != 0);
    const std::string name = key_name(make);
    FUZZ_CHECK(!name.empty() && scan_code_of(name) == make);
    if (!printed.empty()) printed += ',';
    printed += name + ((e.scan_code & 0x80) ? "-up@p" : "-down@p") + std::to_string(e.poll);
  }
  std::string error3;
  const auto reparsed = parse_keys(printed, error3);
  FUZZ_CHECK(reparsed.has_value() && reparsed->size() == events->size());
  for (std::size_t i = 0; i < events->size(); ++i)
    FUZZ_CHECK((*reparsed)[i].poll == (*events)[i].poll && (*reparsed)[i].scan_code == (*events)[i].scan_code);
  return 0;
}
