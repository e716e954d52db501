/* The public header alone, compiled by the C and the C++ compilers with every warning an error. */
#include "HalqDsa.h"

int main(void)
{
    ViSession vi = VI_NULL;
    ViStatus (*open)(ViRsrc, ViBoolean, ViBoolean, ViSession*) = HalqDsa_init;
    (void)open;
    return vi == VI_NULL && VI_SUCCESS == 0 && VI_TRUE != VI_FALSE ? 0 : 1;
}
