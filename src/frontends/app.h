#pragma once
// The program: parses the command line, picks a frontend, plays the show.
namespace ag {
int run_app(int argc, char** argv);
}
