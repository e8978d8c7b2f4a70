// The program entry. The window and the game screen are not built yet, so
// for now it only names itself and its options.

#include <cstdio>

int main()
{
    std::printf("usage: quillmere [--config FILE] [--server HOST[:PORT]] [--ca FILE] [--files DIR] [--cfg FILE]\n");
    return 0;
}
