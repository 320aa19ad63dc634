// Program entry of the solver: rivora_breach CASEFILE (or the file name at the prompt).
#include "driver/run.hpp"

int main(int argc, char** argv) { return rivora::driver::run_main(argc, argv); }
