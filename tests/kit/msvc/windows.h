/* What OrvaAdBlockC.h takes from <windows.h>, declared as the Windows SDK
 * declares it. Debian's clang has no SDK for the MSVC target and mingw-w64's
 * headers do not compile for it; the kit's header is shown to compile and
 * link for that ABI all the same. */
#ifndef ORVA_TEST_MSVC_WINDOWS_H
#define ORVA_TEST_MSVC_WINDOWS_H
#define WINAPI __stdcall
typedef struct HWND__* HWND;
#endif
