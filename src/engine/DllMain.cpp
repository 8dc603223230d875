// The library's entry point: what the library made is freed when a host
// unloads it.
#include "engine/EngineInstance.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    // reserved is null for FreeLibrary. At the end of the process the
    // system has already ended every other thread, maybe inside a lock, so
    // nothing is freed then.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        releaseLibraryObjects();
    return TRUE;
}
