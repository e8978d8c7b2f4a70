// The program entry: everything happens in the shell.

#include "client/shell/program.h"

int main(int argc, char** argv)
{
    return qm::client::run_program(argc, argv);
}
