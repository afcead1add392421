// lorv: the command-line client that drives the session server.

#include "lorv_cli/entry.hpp"

int main(int argc, char** argv) { return lorv_cli::main(argc, argv); }
