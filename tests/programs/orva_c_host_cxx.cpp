// The C interface's host compiled as C++ by g++ with its default flags, as
// an ordinary mingw program is built: it imports the toolchain's shared
// runtime (libgcc_s_dw2-1.dll, libstdc++-6.dll) before it loads the DLL.
#include "orva_c_host.c"
