// Entry point: everything lives in the frontends' application layer so that
// the core stays free of I/O.
#include "app/app.h"

int main(int argc, char** argv) { return ag::run_app(argc, argv); }
