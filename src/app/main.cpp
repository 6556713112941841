// Process entry: everything happens in `app::run`.
#include "app/start.hpp"

int main(int argc, char** argv) { return app::run(argc, argv); }
