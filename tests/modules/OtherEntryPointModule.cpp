// A module whose entry point is not the one the program calls.
extern "C" __attribute__((visibility("default"))) int pellixTestOtherEntryPoint()
{
    return 1;
}
